/*
 * Keeps the options as one byte image and reads or writes typed values in it by byte offset, so
 * the stored layout depends on neither struct padding nor the machine's byte order. Floats go
 * through the integer accessors and so share their byte order. Offsets and indexes are not
 * range-checked; callers pass the listed field offsets. A new block is all zero and so not valid
 * until the version word is written, which no other setter does.
 */
#pragma once
// The player's options block: 2048 bytes stored byte for byte as a saved game's data. Integers are
// little-endian, floats 32-bit IEEE; a block is valid only while its version word holds 276.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace game {

class OptionsBlock {
public:
    static constexpr size_t Size = 2048;
    static constexpr int32_t ValidVersion = 276;
    static constexpr int GameVarCount = 256;

    // Field offsets.
    enum : size_t {
        Version = 0,
        FreeMissions = 4,
        FreeShowrooms = 8,
        LastMission = 12,
        LastShowroom = 16,
        MaxContinues = 24,
        ProfileName = 28, // 260 bytes, zero-terminated
        ProfileNumber = 288,
        MusicVolume = 292,
        SfxVolume = 296,
        ComSeqVolume = 300,
        ControlSetting = 312,
        // Takes 512 bytes, 316 to 827, so index 255 is the last one before Subtitles.
        GameVars = 316, // 256 signed 16-bit values
        Subtitles = 828,
        Headphones = 829,
        InvertAxis = 831,
        AutoCenter = 832,
        JetProfi = 833,
        Help = 834,
    };
    static constexpr size_t ProfileNameSize = 260;

    OptionsBlock() { bytes_.fill(0); }

    bool IsValid() const { return GetInt(Version) == ValidVersion; }

    int32_t GetInt(size_t offset) const {
        uint32_t v = 0;
        // Goes from the highest byte down: 14 01 00 00 (hex) gives 0x114, which is 276.
        for (int k = 3; k >= 0; --k)
            v = (v << 8) | bytes_[offset + k];
        return static_cast<int32_t>(v);
    }
    void SetInt(size_t offset, int32_t value) {
        uint32_t v = static_cast<uint32_t>(value);
        for (int k = 0; k < 4; ++k)
            bytes_[offset + k] = static_cast<uint8_t>(v >> (8 * k));
    }
    float GetFloat(size_t offset) const {
        uint32_t v = static_cast<uint32_t>(GetInt(offset));
        float f;
        // Copies the bit pattern; a cast would convert the number instead.
        std::memcpy(&f, &v, 4);
        return f;
    }
    void SetFloat(size_t offset, float value) {
        uint32_t v;
        std::memcpy(&v, &value, 4);
        SetInt(offset, static_cast<int32_t>(v));
    }
    bool GetFlag(size_t offset) const { return bytes_[offset] != 0; }
    void SetFlag(size_t offset, bool on) { bytes_[offset] = on ? 1 : 0; }

    int16_t GetGameVar(int index) const {
        size_t at = GameVars + 2 * static_cast<size_t>(index);
        // Narrowing to 16 bits restores the sign: FF FF gives 65535, then -1.
        return static_cast<int16_t>(bytes_[at] | (bytes_[at + 1] << 8));
    }
    void SetGameVar(int index, int16_t value) {
        size_t at = GameVars + 2 * static_cast<size_t>(index);
        bytes_[at] = static_cast<uint8_t>(value);
        bytes_[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
    }

    std::string GetProfileName() const {
        const char* text = reinterpret_cast<const char*>(bytes_.data() + ProfileName);
        // The bound ends the read inside the field even when loaded data has no terminator.
        return std::string(text, strnlen(text, ProfileNameSize - 1));
    }
    void SetProfileName(const std::string& name) {
        size_t n = std::min(name.size(), ProfileNameSize - 1);
        // Clearing the whole field first removes the tail of a longer old name and supplies the
        // terminator, since at most 259 bytes are copied.
        std::memset(bytes_.data() + ProfileName, 0, ProfileNameSize);
        std::memcpy(bytes_.data() + ProfileName, name.data(), n);
    }

    uint8_t* Data() { return bytes_.data(); }
    const uint8_t* Data() const { return bytes_.data(); }

private:
    std::array<uint8_t, Size> bytes_;
};

} // namespace game
