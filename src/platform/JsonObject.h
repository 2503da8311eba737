#pragma once
// The object type behind Json: members in one vector sorted by key. A record's dozen or two
// members then take one allocation instead of one tree node each, which roughly halves the
// memory of a parsed document and the time to make and free it; lookups stay logarithmic.
// Being sorted, objects compare equal whatever order their members were written in, and
// encode with sorted keys, as a tree map does.
//
// Unlike a tree map, adding or removing a member moves the others: a reference to a member's
// value is valid until the next insertion into or erasure from the same object.

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
class JsonSortedObject
    : public std::vector<std::pair<Key, T>,
                         typename std::allocator_traits<Allocator>::template rebind_alloc<std::pair<Key, T>>> {
public:
    using key_type = Key;
    using mapped_type = T;
    using value_type = std::pair<Key, T>;
    using Container =
        std::vector<value_type, typename std::allocator_traits<Allocator>::template rebind_alloc<value_type>>;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using size_type = typename Container::size_type;
    // Transparent, so a string_view finds a member without making a string.
    using key_compare = std::less<>;

    JsonSortedObject() noexcept = default;
    template <class It> JsonSortedObject(It first, It last) { insert(first, last); }
    JsonSortedObject(std::initializer_list<value_type> init) { insert(init.begin(), init.end()); }

    template <class K> iterator find(const K& key)
    {
        auto it = lowerBound(key);
        return it != this->end() && !key_compare()(key, it->first) ? it : this->end();
    }
    template <class K> const_iterator find(const K& key) const
    {
        auto it = lowerBound(key);
        return it != this->end() && !key_compare()(key, it->first) ? it : this->end();
    }
    template <class K> size_type count(const K& key) const { return find(key) == this->end() ? 0 : 1; }
    template <class K> bool contains(const K& key) const { return find(key) != this->end(); }

    template <class K, class V> std::pair<iterator, bool> emplace(K&& key, V&& value)
    {
        auto it = lowerBound(key);
        if (it != this->end() && !key_compare()(key, it->first)) return {it, false};
        it = Container::emplace(it, std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                                std::forward_as_tuple(std::forward<V>(value)));
        return {it, true};
    }
    std::pair<iterator, bool> insert(const value_type& member) { return emplace(member.first, member.second); }
    std::pair<iterator, bool> insert(value_type&& member)
    {
        return emplace(std::move(member.first), std::move(member.second));
    }
    template <class It> void insert(It first, It last)
    {
        for (; first != last; ++first) insert(*first);
    }

    template <class K> T& operator[](K&& key) { return emplace(std::forward<K>(key), T()).first->second; }
    template <class K> const T& operator[](const K& key) const { return at(key); }
    template <class K> T& at(const K& key)
    {
        auto it = find(key);
        if (it == this->end()) throw std::out_of_range("key not found");
        return it->second;
    }
    template <class K> const T& at(const K& key) const
    {
        auto it = find(key);
        if (it == this->end()) throw std::out_of_range("key not found");
        return it->second;
    }

    iterator erase(const_iterator pos) { return Container::erase(pos); }
    iterator erase(iterator pos) { return Container::erase(pos); }
    iterator erase(const_iterator first, const_iterator last) { return Container::erase(first, last); }
    iterator erase(iterator first, iterator last) { return Container::erase(first, last); }
    template <class K, std::enable_if_t<!std::is_convertible_v<K, const_iterator>, int> = 0>
    size_type erase(const K& key)
    {
        auto it = find(key);
        if (it == this->end()) return 0;
        Container::erase(it);
        return 1;
    }

    // For a parser that appends members as they come: sorts them once at the end, the last of
    // equal keys winning (as assignment through operator[] would), and gives back spare room.
    void appendUnsorted(Key&& key, T&& value) { Container::emplace_back(std::move(key), std::move(value)); }
    void finishAppending()
    {
        // Insertion sort: stable, and linear for members that come sorted, as every file this
        // program writes has them.
        for (auto it = this->begin(); it != this->end(); ++it) {
            if (it == this->begin() || !(it->first < std::prev(it)->first)) continue;
            value_type moving = std::move(*it);
            auto hole = it;
            do {
                *hole = std::move(*std::prev(hole));
                --hole;
            } while (hole != this->begin() && moving.first < std::prev(hole)->first);
            *hole = std::move(moving);
        }
        // Keep the last of each run of equal keys.
        auto out = this->begin();
        for (auto it = this->begin(); it != this->end();) {
            auto next = std::next(it);
            while (next != this->end() && next->first == it->first) it = next++;
            if (out != it) *out = std::move(*it);
            ++out;
            it = next;
        }
        Container::erase(out, this->end());
        Container::shrink_to_fit();
    }

private:
    template <class K> iterator lowerBound(const K& key)
    {
        return std::lower_bound(this->begin(), this->end(), key,
                                [](const value_type& member, const K& k) { return key_compare()(member.first, k); });
    }
    template <class K> const_iterator lowerBound(const K& key) const
    {
        return std::lower_bound(this->begin(), this->end(), key,
                                [](const value_type& member, const K& k) { return key_compare()(member.first, k); });
    }
};
