// A value or the failure that kept it from being made (Status). A plain value; the caller owns
// what it holds.
#pragma once

#include <cassert>
#include <utility>
#include <variant>

#include "common/status/Status.h"

namespace quillbox {

template <typename T>
class Result {
  public:
    Result(T value) : held_(std::in_place_index<0>, std::move(value)) {}
    // failure must not be Ok: a Result without a value always says why.
    Result(Status failure) : held_(std::in_place_index<1>, std::move(failure)) {
        assert(!std::get<1>(held_).Ok());
    }

    bool Ok() const { return held_.index() == 0; }
    explicit operator bool() const { return Ok(); }

    // Only when Ok().
    T& Value() & { return std::get<0>(held_); }
    const T& Value() const& { return std::get<0>(held_); }
    T&& Value() && { return std::get<0>(std::move(held_)); }

    // Success when Ok(), otherwise the failure.
    Status Error() const { return Ok() ? Status() : std::get<1>(held_); }

  private:
    std::variant<T, Status> held_;
};

}  // namespace quillbox
