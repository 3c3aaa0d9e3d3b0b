#pragma once
// The player's options block: 2048 bytes stored byte for byte as a saved game's data (files/savegame.h). Integers
// are little-endian, floats 32-bit IEEE; a block is valid only while its version word holds 276. The game manager
// keeps the current player's block; the file manager's profile listing reads fields of every saved block.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/common/bytereader.h"

namespace files {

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

    // An offset whose field would reach past the block reads 0 and writes nothing.
    int32_t GetInt(size_t offset) const { return Get<int32_t>(offset); }
    void SetInt(size_t offset, int32_t value) { Set(offset, value); }
    float GetFloat(size_t offset) const { return Get<float>(offset); }
    void SetFloat(size_t offset, float value) { Set(offset, value); }
    bool GetFlag(size_t offset) const { return Get<uint8_t>(offset) != 0; }
    void SetFlag(size_t offset, bool on) { Set<uint8_t>(offset, on ? 1 : 0); }

    int16_t GetGameVar(int index) const { return Get<int16_t>(GameVars + 2 * static_cast<size_t>(index)); }
    void SetGameVar(int index, int16_t value) { Set(GameVars + 2 * static_cast<size_t>(index), value); }

    std::string GetProfileName() const {
        const char* text = reinterpret_cast<const char*>(bytes_.data() + ProfileName);
        return std::string(text, strnlen(text, ProfileNameSize - 1));
    }
    void SetProfileName(const std::string& name) {
        size_t n = std::min(name.size(), ProfileNameSize - 1);
        std::memset(bytes_.data() + ProfileName, 0, ProfileNameSize);
        std::memcpy(bytes_.data() + ProfileName, name.data(), n);
    }

    uint8_t* Data() { return bytes_.data(); }
    const uint8_t* Data() const { return bytes_.data(); }

private:
    static bool Fits(size_t offset, size_t size) { return offset <= Size && size <= Size - offset; }
    template <class T> T Get(size_t offset) const {
        return Fits(offset, sizeof(T)) ? platform::LoadLittle<T>(bytes_.data() + offset) : T{};
    }
    template <class T> void Set(size_t offset, T value) {
        if (Fits(offset, sizeof(T)))
            platform::StoreLittle(bytes_.data() + offset, value);
    }

    std::array<uint8_t, Size> bytes_;
};

} // namespace files
