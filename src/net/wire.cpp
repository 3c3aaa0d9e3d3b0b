/*
 * Converts messages to and from their wire bytes and cleans text. The assembler appends stream
 * bytes to one buffer, and start_ marks how far they have been consumed. Taking a message or raw
 * bytes only advances start_; the consumed front is erased at the next append, or the whole buffer
 * is cleared once everything is used.
 */
#include "net/wire.h"

#include <algorithm>
#include <cstring>

#include "platform/common/bytereader.h"

namespace net {

void NetMessage::AppendTo(std::vector<uint8_t>& out) const {
    platform::ByteWriter w(out);
    w.U32(header.type);
    w.U16(header.length);
    w.U32(header.stamp);
    w.Bytes(payload.data(), std::min<size_t>(header.length, MaxPayload));
}

HeaderCheck ReadHeader(std::span<const uint8_t> bytes, NetMessageHeader& header) {
    platform::ByteReader r(bytes);
    NetMessageHeader h;
    if (!r.U32(h.type) || !r.U16(h.length) || !r.U32(h.stamp))
        return HeaderCheck::BadLength;
    // Filled in before the checks, so the caller can still see the type and length of a refused
    // header. The length is checked first, so BadType implies a usable length.
    header = h;
    if (h.length > MaxPayload)
        return HeaderCheck::BadLength;
    if (!IsMessageType(h.type))
        return HeaderCheck::BadType;
    return HeaderCheck::Ok;
}

void MessageAssembler::Append(std::span<const uint8_t> bytes) {
    if (bad_ || bytes.empty())
        return;
    Compact();
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

MessageAssembler::Result MessageAssembler::Next(NetMessage& message) {
    if (bad_)
        return Result::Bad;
    if (Buffered() < HeaderSize)
        return Result::None;
    std::span<const uint8_t> waiting(buffer_.data() + start_, Buffered());
    NetMessageHeader header;
    if (ReadHeader(waiting, header) == HeaderCheck::BadLength) {
        bad_ = true;
        return Result::Bad;
    }
    // start_ stays put, so the header is read again next time: a 5-byte payload needs 15 bytes,
    // and 12 give None.
    if (waiting.size() < HeaderSize + header.length)
        return Result::None;
    message.header = header;
    // Clears what an earlier message left in a reused object beyond the new length.
    message.payload.fill(0);
    if (header.length != 0)
        std::memcpy(message.payload.data(), waiting.data() + HeaderSize, header.length);
    start_ += HeaderSize + header.length;
    if (start_ == buffer_.size())
        Drop();
    return Result::Message;
}

size_t MessageAssembler::TakeRaw(uint8_t* out, size_t size) {
    size_t n = std::min(size, Buffered());
    if (n != 0)
        std::memcpy(out, buffer_.data() + start_, n);
    start_ += n;
    if (start_ == buffer_.size())
        Drop();
    return n;
}

void MessageAssembler::Reset() {
    Drop();
    bad_ = false;
}

void MessageAssembler::Drop() {
    buffer_.clear();
    start_ = 0;
}

void MessageAssembler::Compact() {
    if (start_ == 0)
        return;
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
}

std::string StripControlBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20
        // without this cast.
        auto b = static_cast<uint8_t>(c);
        if (b < 0x20 || b == 0x7F || b == 0xFF)
            continue;
        out.push_back(c);
    }
    return out;
}

} // namespace net
