#include "client/scan/LazyScanResult.h"

#include "client/scan/StoredNames.h"

namespace quillbox::client {

const ScanResultIndex* LazyScanResult::Get() {
    if (!asked_) {
        asked_ = true;
        read_.emplace();
        if (read_->Load(path_, lookups_, wanted_ ? &wanted_ : nullptr)) {
            if (narrowTo_) {
                *read_ = NarrowedTo(*read_, *narrowTo_, lookups_);
            }
            given_ = &*read_;
        } else {
            read_.reset();
        }
    }
    return given_;
}

void LazyScanResult::Release() {
    if (read_) {
        read_.reset();
        given_ = nullptr;
        asked_ = false;
    }
}

}  // namespace quillbox::client
