# Tests of the remote tool's, setup's and Keyloom's dialogs (included by CMakeLists.txt, which
# defines quillbox_add_gui_test), and the program that renders their screenshots.

# Renders the dialog programs' windows for docs/screenshots (scripts/screenshots).
quillbox_add_screenshots(NAME DialogScreenshots SOURCES DialogScreenshots.cpp
                         LIBS quillbox_remote_gui quillbox_setup_gui quillbox_keyloom_gui
                              quillbox_test_support Qt6::Test GTest::gtest)
target_compile_definitions(DialogScreenshots PRIVATE
  QB_PACKAGING_CONFIG_DIR="${PROJECT_SOURCE_DIR}/packaging/config")

quillbox_add_gui_test(NAME gui_remote_test SOURCES RemoteDialogTest.cpp
                      LIBS quillbox_remote_gui)

quillbox_add_gui_test(NAME gui_setup_test SOURCES SetupDialogsTest.cpp
                      LIBS quillbox_setup_gui)
target_compile_definitions(gui_setup_test PRIVATE
  QB_PACKAGING_CONFIG_DIR="${PROJECT_SOURCE_DIR}/packaging/config")

quillbox_add_gui_test(NAME gui_keyloom_test SOURCES KeyloomDialogTest.cpp
                      LIBS quillbox_keyloom_gui)

# The built programs, started without their command-line mode (no display given).
quillbox_add_test(NAME gui_dialog_programs_test SOURCES DialogProgramsTest.cpp LIBS)
target_compile_definitions(gui_dialog_programs_test PRIVATE
  QB_REMOTE_PROGRAM="$<TARGET_FILE:QuillboxServerRemote>"
  QB_SETUP_PROGRAM="$<TARGET_FILE:QuillboxSetup>"
  QB_KEYLOOM_PROGRAM="$<TARGET_FILE:Keyloom>")
add_dependencies(gui_dialog_programs_test QuillboxServerRemote QuillboxSetup Keyloom)

# Against the real server program.
quillbox_add_real_server_test(NAME gui_remote_e2e_test
                              SOURCES RemoteDialogEndToEndTest.cpp GuiTestMain.cpp
                              LIBS quillbox_remote_gui Qt6::Test quillbox_test_support GUI)
set_target_properties(gui_remote_e2e_test PROPERTIES AUTOMOC ON)

# `cmake --install` of this build into a temporary prefix, then setup's dialogs from there; the
# installed server and client synchronise once. Needs every installed program built.
quillbox_add_gui_test(NAME gui_setup_e2e_test SOURCES SetupWizardEndToEndTest.cpp
                      LIBS quillbox_setup_gui)
target_compile_definitions(gui_setup_e2e_test PRIVATE
  QB_CMAKE_COMMAND="${CMAKE_COMMAND}" QB_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(gui_setup_e2e_test QuillboxSetup QuillboxServer QuillboxServerRemote
                 QuillboxClient Keyloom)
