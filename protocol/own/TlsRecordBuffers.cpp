#include "protocol/own/TlsRecordBuffers.h"

#include <openssl/bio.h>

#include <algorithm>
#include <cstring>

namespace quillbox::protocol::own {

BIO_METHOD* TlsRecordBuffers::NewMethod() {
    const int type = BIO_get_new_index();
    if (type == -1) {
        return nullptr;
    }
    BIO_METHOD* method = BIO_meth_new(type | BIO_TYPE_SOURCE_SINK, "quillbox record buffers");
    if (method == nullptr || BIO_meth_set_read(method, Read) != 1 ||
        BIO_meth_set_write(method, Write) != 1 || BIO_meth_set_ctrl(method, Control) != 1 ||
        BIO_meth_set_create(method, Create) != 1) {
        BIO_meth_free(method);
        return nullptr;
    }
    return method;
}

TlsRecordBuffers::TlsRecordBuffers(std::size_t incomingCapacity)
    : in_(new std::uint8_t[incomingCapacity]), capacity_(incomingCapacity) {}

BIO* TlsRecordBuffers::NewBio(const BIO_METHOD* method) {
    BIO* bio = method != nullptr ? BIO_new(method) : nullptr;
    if (bio != nullptr) {
        BIO_set_data(bio, this);
    }
    return bio;
}

std::span<std::uint8_t> TlsRecordBuffers::Space() {
    if (inAt_ == inEnd_) {
        inAt_ = inEnd_ = 0;
    } else if (inAt_ > 0) {
        std::memmove(in_.get(), in_.get() + inAt_, Unread());
        inEnd_ -= inAt_;
        inAt_ = 0;
    }
    return {in_.get() + inEnd_, capacity_ - inEnd_};
}

void TlsRecordBuffers::Received(std::size_t count) {
    inEnd_ += std::min(count, capacity_ - inEnd_);
}

void TlsRecordBuffers::Shrink(std::size_t incomingCapacity) {
    const std::size_t capacity = std::max(incomingCapacity, Unread());
    std::unique_ptr<std::uint8_t[]> smaller(new std::uint8_t[capacity]);
    std::memcpy(smaller.get(), in_.get() + inAt_, Unread());
    inEnd_ = Unread();
    inAt_ = 0;
    in_ = std::move(smaller);
    capacity_ = capacity;
    out_.shrink_to_fit();
}

int TlsRecordBuffers::Read(BIO* bio, char* out, int count) {
    BIO_clear_retry_flags(bio);
    auto* self = static_cast<TlsRecordBuffers*>(BIO_get_data(bio));
    if (count <= 0) {
        return 0;
    }
    const std::size_t n = std::min(static_cast<std::size_t>(count), self->Unread());
    if (n == 0) {
        BIO_set_retry_read(bio);  // nothing yet: wait for the transport, not the end
        return -1;
    }
    std::memcpy(out, self->in_.get() + self->inAt_, n);
    self->inAt_ += n;
    return static_cast<int>(n);
}

int TlsRecordBuffers::Write(BIO* bio, const char* bytes, int count) {
    BIO_clear_retry_flags(bio);
    auto* self = static_cast<TlsRecordBuffers*>(BIO_get_data(bio));
    if (count <= 0) {
        return 0;
    }
    const auto* from = reinterpret_cast<const std::uint8_t*>(bytes);  // so that it is a memcpy
    self->out_.insert(self->out_.end(), from, from + count);
    return count;
}

long TlsRecordBuffers::Control(BIO* bio, int command, long, void*) {
    const auto* self = static_cast<const TlsRecordBuffers*>(BIO_get_data(bio));
    if (self == nullptr) {
        return 0;
    }
    switch (command) {
        case BIO_CTRL_FLUSH:
        case BIO_CTRL_DUP:
            return 1;
        case BIO_CTRL_PENDING:
            return static_cast<long>(self->Unread());
        case BIO_CTRL_WPENDING:
            return static_cast<long>(self->out_.size());
        default:
            return 0;
    }
}

int TlsRecordBuffers::Create(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

}  // namespace quillbox::protocol::own
