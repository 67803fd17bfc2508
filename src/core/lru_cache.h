#pragma once
// Bounded memo table: keeps the results of the last `capacity` distinct keys
// and drops the least recently used one when full.

#include <cstddef>
#include <list>
#include <unordered_map>
#include <utility>

namespace zn {

template <class Key, class Value, class Hash = std::hash<Key>>
class LruCache {
public:
    explicit LruCache(std::size_t capacity) : _capacity(capacity) {}

    // Pointer to the cached value (marked most recently used), or null.
    const Value* find(const Key& key) {
        auto it = _index.find(key);
        if (it == _index.end()) return nullptr;
        _order.splice(_order.begin(), _order, it->second);
        return &it->second->second;
    }

    const Value& insert(const Key& key, Value value) {
        if (auto it = _index.find(key); it != _index.end()) {
            it->second->second = std::move(value);
            _order.splice(_order.begin(), _order, it->second);
            return it->second->second;
        }
        if (_order.size() >= _capacity && !_order.empty()) {
            _index.erase(_order.back().first);
            _order.pop_back();
        }
        _order.emplace_front(key, std::move(value));
        _index.emplace(key, _order.begin());
        return _order.front().second;
    }

    template <class Make>
    const Value& get_or_make(const Key& key, Make&& make) {
        if (const Value* v = find(key)) return *v;
        return insert(key, make());
    }

    std::size_t size() const { return _order.size(); }
    std::size_t capacity() const { return _capacity; }

private:
    using Entry = std::pair<Key, Value>;
    std::size_t _capacity;
    std::list<Entry> _order;  // most recently used first
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> _index;
};

}  // namespace zn
