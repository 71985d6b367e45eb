// A module for LoadedModuleTest: one exported function.
extern "C" __attribute__((visibility("default"))) int quillbox_sample_answer() {
    return 42;
}
