#pragma once
// ByteReader and ByteWriter: the one way binary data is read and written (packs, meshes, images, fonts, saved
// games, animations, terrain, water, wave banks, the wire). Values are little-endian whatever the machine.
//
// Every read checks the bytes left. A read that does not fit consumes nothing, leaves its output as it was,
// returns false and marks the reader failed; later reads go on failing, so a parser may read a run of fields and
// test Ok() once. Counts taken from a file are checked with Fits() before anything is reserved for them.
//
// LoadLittle and StoreLittle are the one little-endian conversion underneath, for values at a fixed place in memory
// whose size is already known to hold them (a pixel, a compressed block, a fixed-size record such as the options
// block); anything whose length comes from outside is read with ByteReader.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform {

namespace detail {
template <class T> struct LittleBits { using type = std::make_unsigned_t<T>; };
template <> struct LittleBits<float> { using type = uint32_t; };
template <> struct LittleBits<double> { using type = uint64_t; };
} // namespace detail

// The little-endian value at p, in memory whose size the caller has already checked: a pixel of a surface, a
// block of a known layout. Everything read from outside goes through ByteReader instead.
template <class T> T LoadLittle(const uint8_t* p) {
    using U = typename detail::LittleBits<T>::type;
    U value = 0;
    for (size_t i = 0; i < sizeof(U); ++i)
        value = static_cast<U>(value | static_cast<U>(static_cast<U>(p[i]) << (8 * i)));
    return std::bit_cast<T>(value);
}

// Writes the value at p little-endian, in memory whose size the caller has already checked.
template <class T> void StoreLittle(uint8_t* p, T value) {
    using U = typename detail::LittleBits<T>::type;
    const U bits = std::bit_cast<U>(value);
    for (size_t i = 0; i < sizeof(U); ++i)
        p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const uint8_t> bytes) : data_(bytes.data()), size_(bytes.size()) {}
    ByteReader(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
    explicit ByteReader(std::string_view bytes) : ByteReader(bytes.data(), bytes.size()) {}

    // No read has failed yet.
    bool Ok() const { return ok_; }
    size_t Position() const { return pos_; }
    size_t Size() const { return size_; }
    size_t Left() const { return size_ - pos_; }
    bool AtEnd() const { return pos_ == size_; }
    // Whether count items of itemSize bytes are still there (no overflow for any count).
    bool Fits(uint64_t count, uint64_t itemSize = 1) const { return itemSize == 0 || count <= Left() / itemSize; }
    // The unread bytes.
    std::span<const uint8_t> Rest() const { return {data_ + pos_, size_ - pos_}; }

    // Moves to an absolute position within the data (the end included).
    bool Seek(size_t position) { return Check(position <= size_) && (pos_ = position, true); }
    bool Skip(uint64_t count) { return Check(Fits(count)) && (pos_ += static_cast<size_t>(count), true); }

    bool U8(uint8_t& out) { return Fixed(out); }
    bool U16(uint16_t& out) { return Fixed(out); }
    bool U32(uint32_t& out) { return Fixed(out); }
    bool U64(uint64_t& out) { return Fixed(out); }
    bool I8(int8_t& out) { return Fixed(out); }
    bool I16(int16_t& out) { return Fixed(out); }
    bool I32(int32_t& out) { return Fixed(out); }
    bool I64(int64_t& out) { return Fixed(out); }
    bool F32(float& out) { return Fixed(out); }
    bool F64(double& out) { return Fixed(out); }

    // A view of the next count bytes, which stay owned by the data.
    bool Bytes(uint64_t count, std::span<const uint8_t>& out) {
        if (!Check(Fits(count)))
            return false;
        out = {data_ + pos_, static_cast<size_t>(count)};
        pos_ += static_cast<size_t>(count);
        return true;
    }
    bool Copy(void* destination, size_t count) {
        if (!Check(Fits(count)))
            return false;
        if (count != 0)
            std::memcpy(destination, data_ + pos_, count);
        pos_ += count;
        return true;
    }
    // count values of a fixed-size little-endian type, appended to nothing: out holds exactly them afterwards.
    template <class T> bool Array(uint64_t count, std::vector<T>& out) {
        if (!Check(Fits(count, sizeof(T))))
            return false;
        std::vector<T> values(static_cast<size_t>(count));
        if constexpr (std::endian::native == std::endian::little) {
            // The stored bytes are the values already: one copy (meshes hold hundreds of thousands of indices).
            if (!values.empty())
                std::memcpy(values.data(), data_ + pos_, values.size() * sizeof(T));
        } else {
            for (size_t i = 0; i < values.size(); ++i)
                values[i] = LoadLittle<T>(data_ + pos_ + i * sizeof(T));
        }
        pos_ += values.size() * sizeof(T);
        out = std::move(values);
        return true;
    }
    bool Floats(uint64_t count, std::vector<float>& out) { return Array(count, out); }

    // Consumes the four (or however many) bytes only when they equal the tag.
    bool Tag(std::string_view tag) {
        if (!Check(Fits(tag.size()) && std::memcmp(data_ + pos_, tag.data(), tag.size()) == 0))
            return false;
        pos_ += tag.size();
        return true;
    }
    // Text ended by a zero byte that lies within the next limit bytes (the zero is consumed, not kept).
    bool CString(std::string& out, size_t limit) {
        const size_t window = limit < Left() ? limit : Left();
        const void* zero = window != 0 ? std::memchr(data_ + pos_, 0, window) : nullptr;
        if (!Check(zero != nullptr))
            return false;
        const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - (data_ + pos_));
        out.assign(reinterpret_cast<const char*>(data_ + pos_), length);
        pos_ += length + 1;
        return true;
    }
    // A field of exactly size bytes holding text up to its first zero byte (all of it when there is none).
    bool FixedString(size_t size, std::string& out) {
        if (!Check(Fits(size)))
            return false;
        const void* zero = size != 0 ? std::memchr(data_ + pos_, 0, size) : nullptr;
        const size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - (data_ + pos_)) : size;
        out.assign(reinterpret_cast<const char*>(data_ + pos_), length);
        pos_ += size;
        return true;
    }

private:
    bool Check(bool fits) {
        if (!fits)
            ok_ = false;
        return fits && ok_;
    }
    template <class T> bool Fixed(T& out) {
        if (!Check(Fits(sizeof(T))))
            return false;
        out = LoadLittle<T>(data_ + pos_);
        pos_ += sizeof(T);
        return true;
    }

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Appends little-endian values to a byte vector (the wire's messages, the files the game writes, test fixtures).
class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}

    size_t Size() const { return out_.size(); }
    void U8(uint8_t v) { out_.push_back(v); }
    void U16(uint16_t v) { Fixed(v); }
    void U32(uint32_t v) { Fixed(v); }
    void U64(uint64_t v) { Fixed(v); }
    void I16(int16_t v) { Fixed(v); }
    void I32(int32_t v) { Fixed(v); }
    void F32(float v) { Fixed(v); }
    void F64(double v) { Fixed(v); }
    void Bytes(const void* data, size_t count) {
        if (count == 0)
            return;
        // Grown and copied rather than inserted (here and in Zeros): GCC 12 at -O2 takes some inserts at the end
        // of a vector for overflows and warns.
        const size_t at = out_.size();
        out_.resize(at + count);
        std::memcpy(out_.data() + at, data, count);
    }
    void Bytes(std::string_view text) { Bytes(text.data(), text.size()); }
    // The text and its zero byte.
    void CString(std::string_view text) {
        Bytes(text);
        U8(0);
    }
    // The text cut or zero-padded to exactly size bytes.
    void FixedString(std::string_view text, size_t size) {
        const size_t n = text.size() < size ? text.size() : size;
        Bytes(text.data(), n);
        Zeros(size - n);
    }
    void Zeros(size_t count) { out_.resize(out_.size() + count); }
    // Overwrites a value written before (a length known only afterwards).
    void PatchU16(size_t at, uint16_t v) { Patch(at, v); }
    void PatchU32(size_t at, uint32_t v) { Patch(at, v); }

private:
    template <class U> void Fixed(U v) {
        const size_t at = out_.size();
        out_.resize(at + sizeof(U));
        StoreLittle(out_.data() + at, v);
    }
    // A value that would reach past the end is not written.
    template <class U> void Patch(size_t at, U v) {
        if (at <= out_.size() && sizeof(U) <= out_.size() - at)
            StoreLittle(out_.data() + at, v);
    }

    std::vector<uint8_t>& out_;
};

} // namespace platform
