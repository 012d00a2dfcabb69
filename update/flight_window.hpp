#pragma once

#include <algorithm>
#include <cstddef>

namespace tessovar::update {

// How many files of one download may be asked for at once from the update server. It starts at
// the most, so that a server that takes them all is never held back. A server that turns a
// request away as too many (429, 503) gets no more at once than it was still serving then, one
// at the least; each window's worth of files that arrive after that lets one more go, up to the
// most again, so that a limit the server lifted is found back slowly.
class FlightWindow {
public:
    explicit FlightWindow(std::size_t most) : most_(std::max<std::size_t>(most, 1)), size_(most_) {}

    std::size_t size() const { return size_; }

    // A request was turned away as too many while `others` of the download were in flight.
    void turned_away(std::size_t others) {
        size_ = std::clamp<std::size_t>(others, 1, size_);
        arrived_ = 0;
    }

    // A file arrived whole.
    void arrived() {
        if (size_ < most_ && ++arrived_ >= size_) {
            ++size_;
            arrived_ = 0;
        }
    }

private:
    std::size_t most_;
    std::size_t size_;
    std::size_t arrived_ = 0;  // files that arrived since the window last changed
};

}  // namespace tessovar::update
