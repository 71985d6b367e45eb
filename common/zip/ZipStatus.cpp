#include "common/zip/ZipStatus.h"

#include "platform/SystemError.h"

namespace quillbox {
namespace {

const char* CodeText(ZipStatus code) {
    switch (code) {
        case kZipOk:
            return "no error";
        case kZipNotOpen:
            return "no archive is open";
        case kZipOpenFailed:
            return "the archive cannot be opened or created";
        case kZipSourceFailed:
            return "the source file cannot be read";
        case kZipWriteFailed:
            return "writing failed";
        case kZipBadIndex:
            return "no such entry";
        case kZipDataError:
            return "the entry's data is damaged";
        case kZipTargetFailed:
            return "the target cannot be created";
        case kZipBadName:
            return "the entry name cannot be stored";
        case kZipAlreadyOpen:
            return "an archive is open already";
    }
    return "unknown archive error";
}

}  // namespace

Status ZipFailure(ZipStatus code, const std::string& subject, int sysErrno) {
    std::string text = CodeText(code);
    if (!subject.empty()) {
        text += " ('" + subject + "')";
    }
    if (sysErrno != 0) {
        text += ": " + platform::SystemErrorText(sysErrno);
    }
    return Status::Failure(code, std::move(text), sysErrno);
}

}  // namespace quillbox
