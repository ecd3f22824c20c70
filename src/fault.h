#pragma once

// What each step of the copy returns: nothing where it went well, else why
// not, in words for the copy's line, and the status the copy then ends with.
// The plan runs its steps through it and stops at the first that fails.

#include <string>
#include <utility>

namespace check {

class [[nodiscard]] Fault {
public:
    Fault() = default;
    explicit Fault(std::string why, int status = 2) : why_(std::move(why)), status_(status) {}

    explicit operator bool() const { return !why_.empty(); }
    const std::string& why() const { return why_; }
    int status() const { return status_; }

    // This fault, or where there is none, what `next` returns.
    template <typename Next>
    Fault then(Next next) &&
    {
        return why_.empty() ? next() : std::move(*this);
    }

private:
    std::string why_;
    int status_ = 0;
};

// The first fault of `step` over `items`, in order; none where each went well.
template <typename Items, typename Step>
Fault each(const Items& items, Step step)
{
    for (const auto& item : items)
        if (Fault fault = step(item))
            return fault;
    return {};
}

}  // namespace check
