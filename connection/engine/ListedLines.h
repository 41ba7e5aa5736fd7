#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quindo::engine {

// Lines of a listing handed over together, back to back in one buffer: a
// string for each line cost an allocation on the worker and a free on the
// window thread, a tenth of the time of a 100,000-line listing.
class ListedLines {
public:
    void add(std::string_view line)
    {
        text_.append(line);
        ends_.push_back(text_.size());
    }
    std::size_t size() const { return ends_.size(); }
    std::string_view operator[](std::size_t i) const
    {
        const std::size_t start = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(text_).substr(start, ends_[i] - start);
    }

private:
    std::string text_;
    std::vector<std::size_t> ends_;
};

}  // namespace quindo::engine
