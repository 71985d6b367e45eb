// A table of records by text key that never grows beyond its capacity: taking a new key when it
// is full drops the record used longest ago. Not thread-safe; its owner locks around it.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace quillbox::server {

template <class Record>
class BoundedTable {
  public:
    explicit BoundedTable(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

    // The record of key, or null; not counted as a use.
    Record* Find(const std::string& key) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &it->second->second;
    }
    // The record of key, made (default) when missing; it becomes the one used last.
    Record& Take(const std::string& key) {
        auto it = index_.find(key);
        if (it != index_.end()) {
            order_.splice(order_.begin(), order_, it->second);
            return it->second->second;
        }
        if (index_.size() >= capacity_) {
            index_.erase(order_.back().first);
            order_.pop_back();
        }
        order_.emplace_front(key, Record{});
        index_.emplace(key, order_.begin());
        return order_.front().second;
    }
    void Erase(const std::string& key) {
        auto it = index_.find(key);
        if (it != index_.end()) {
            order_.erase(it->second);
            index_.erase(it);
        }
    }
    // Calls visit(key, record) for every record; records for which it returns true are erased.
    template <class Visit>
    void EraseIf(Visit visit) {
        for (auto it = order_.begin(); it != order_.end();) {
            if (visit(it->first, it->second)) {
                index_.erase(it->first);
                it = order_.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::size_t Size() const { return index_.size(); }

  private:
    using Entry = std::pair<std::string, Record>;
    std::size_t capacity_;
    std::list<Entry> order_;  // the one used last first
    std::unordered_map<std::string, typename std::list<Entry>::iterator> index_;
};

}  // namespace quillbox::server
