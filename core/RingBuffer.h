#pragma once

#include <cassert>
#include <compare>
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

// A queue of at most a fixed number of plain values in one block that is allocated and
// written when the ring is made: pushing and popping never allocate, so the memory a ring
// takes is resident from the start instead of growing as it fills. Elements are reached from
// the oldest (index 0) to the newest by index and through random-access iterators. Pushing
// into a full ring is the owner's error; it makes room first.
template <class T> class RingBuffer {
    // A removed element stays in its slot until it is overwritten.
    static_assert(std::is_trivially_destructible_v<T>);

    template <bool Const> class Iterator;

public:
    using value_type = T;
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    explicit RingBuffer(std::size_t capacity)
        : m_slots(capacity) {}

    std::size_t capacity() const { return m_slots.size(); }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    bool full() const { return m_size == m_slots.size(); }

    T& operator[](std::size_t i) { return m_slots[slot(i)]; }
    const T& operator[](std::size_t i) const { return m_slots[slot(i)]; }
    T& front() { return (*this)[0]; }
    const T& front() const { return (*this)[0]; }
    T& back() { return (*this)[m_size - 1]; }
    const T& back() const { return (*this)[m_size - 1]; }

    void push_back(const T& value) {
        assert(!full());
        m_slots[wrap(m_head + m_size)] = value;
        ++m_size;
    }
    void pop_front() {
        assert(!empty());
        m_head = wrap(m_head + 1);
        --m_size;
    }
    void pop_back() {
        assert(!empty());
        --m_size;
    }
    void clear() { m_head = m_size = 0; }

    iterator begin() { return {m_slots.data(), capacity(), m_head, 0}; }
    iterator end() { return {m_slots.data(), capacity(), wrap(m_head + m_size), m_size}; }
    const_iterator begin() const { return {m_slots.data(), capacity(), m_head, 0}; }
    const_iterator end() const {
        return {m_slots.data(), capacity(), wrap(m_head + m_size), m_size};
    }

private:
    // Where the element i places after the oldest is stored.
    std::size_t slot(std::size_t i) const {
        assert(i < m_size);
        return wrap(m_head + i);
    }
    // i is below twice the capacity, so one subtraction brings it back into the storage.
    std::size_t wrap(std::size_t i) const { return i < m_slots.size() ? i : i - m_slots.size(); }

    std::vector<T> m_slots; // value-initialised, so every page is written at construction
    std::size_t m_head = 0; // the oldest element's slot
    std::size_t m_size = 0;
};

// An element's slot and its position counted from the oldest, valid until the ring changes.
// It keeps the slot, so that stepping through the elements costs one comparison each.
template <class T> template <bool Const> class RingBuffer<T>::Iterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const T*, T*>;
    using reference = std::conditional_t<Const, const T&, T&>;

    Iterator() = default;
    Iterator(pointer first, std::size_t capacity, std::size_t slot, std::size_t index)
        : m_first(first)
        , m_slot(first + slot)
        , m_capacity(difference_type(capacity))
        , m_index(difference_type(index)) {}
    operator Iterator<true>() const requires(!Const) {
        return {m_first, std::size_t(m_capacity), std::size_t(m_slot - m_first),
                std::size_t(m_index)};
    }

    reference operator*() const { return *m_slot; }
    pointer operator->() const { return m_slot; }
    reference operator[](difference_type n) const { return *(*this + n); }

    Iterator& operator++() {
        ++m_index;
        if (++m_slot == m_first + m_capacity) m_slot = m_first;
        return *this;
    }
    Iterator& operator--() {
        --m_index;
        if (m_slot == m_first) m_slot += m_capacity;
        --m_slot;
        return *this;
    }
    Iterator operator++(int) { return std::exchange(*this, std::next(*this)); }
    Iterator operator--(int) { return std::exchange(*this, std::prev(*this)); }
    Iterator& operator+=(difference_type n) {
        m_index += n;
        // The target lies within the ring, so at most one turn round the storage away.
        difference_type slot = m_slot - m_first + n;
        slot += slot < 0 ? m_capacity : slot >= m_capacity ? -m_capacity : 0;
        m_slot = m_first + slot;
        return *this;
    }
    Iterator& operator-=(difference_type n) { return *this += -n; }
    friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
    friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
    friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) {
        return a.m_index - b.m_index;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_index == b.m_index; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) {
        return a.m_index <=> b.m_index;
    }

private:
    pointer m_first = nullptr; // the storage's first slot
    pointer m_slot = nullptr;
    difference_type m_capacity = 0;
    difference_type m_index = 0;
};
