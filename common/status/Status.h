// The outcome of an operation that can fail, handed upward instead of being shown where it
// happens: success, or a failure with the layer's own code, the system's errno behind it (0 when
// there is none) and the text a user or a log line sees. A plain value, free to copy between
// threads.
#pragma once

#include <ostream>
#include <string>
#include <utility>

namespace quillbox {

class Status {
  public:
    Status() = default;  // success

    // code is the failing layer's own number (ZipStatus, FileError, a socket error code); a
    // failure may carry code 0, so success is never told by the code.
    static Status Failure(int code, std::string message, int sysErrno = 0) {
        Status s;
        s.failed_ = true;
        s.code_ = code;
        s.errno_ = sysErrno;
        s.message_ = std::move(message);
        return s;
    }

    bool Ok() const { return !failed_; }
    explicit operator bool() const { return Ok(); }
    int Code() const { return code_; }
    int Errno() const { return errno_; }
    const std::string& Message() const { return message_; }

    friend bool operator==(const Status&, const Status&) = default;

  private:
    bool failed_ = false;
    int code_ = 0;
    int errno_ = 0;
    std::string message_;
};

inline std::ostream& operator<<(std::ostream& out, const Status& s) {
    if (s.Ok()) {
        return out << "ok";
    }
    return out << "failure " << s.Code() << " (errno " << s.Errno() << "): " << s.Message();
}

}  // namespace quillbox
