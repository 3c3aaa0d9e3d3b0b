#include "platform/os/memorystatus.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/common/asciistring.h"

#if defined(__SANITIZE_ADDRESS__)
#define VARNO_ASAN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNO_ASAN_ALLOCATOR 1
#endif
#endif
#ifdef VARNO_ASAN_ALLOCATOR
#include <sanitizer/allocator_interface.h>
#endif

namespace platform {
namespace {

// The value of one "Name:   1234 kB" line in bytes; none when the line is malformed or the value overflows.
std::optional<uint64_t> ParseKilobytes(std::string_view rest) {
    size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t'))
        ++i;
    if (i == rest.size() || !IsAsciiDigit(rest[i]))
        return std::nullopt;
    uint64_t value = 0;
    for (; i < rest.size() && IsAsciiDigit(rest[i]); ++i) {
        uint64_t digit = static_cast<uint64_t>(rest[i] - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    std::string_view unit = rest.substr(i);
    while (!unit.empty() && (unit.front() == ' ' || unit.front() == '\t'))
        unit.remove_prefix(1);
    while (!unit.empty() && (unit.back() == ' ' || unit.back() == '\t' || unit.back() == '\r'))
        unit.remove_suffix(1);
    uint64_t scale = 1;
    if (unit == "kB")
        scale = 1024;
    else if (!unit.empty())
        return std::nullopt;
    if (value > UINT64_MAX / scale)
        return std::nullopt;
    return value * scale;
}

} // namespace

bool ParseMemInfo(std::string_view text, std::string_view overcommitPolicy, MemoryStatus& status) {
    std::optional<uint64_t> total, available, free, buffers, cached, swapTotal;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view name = line.substr(0, colon);
        std::optional<uint64_t>* field = nullptr;
        if (name == "MemTotal")
            field = &total;
        else if (name == "MemAvailable")
            field = &available;
        else if (name == "MemFree")
            field = &free;
        else if (name == "Buffers")
            field = &buffers;
        else if (name == "Cached")
            field = &cached;
        else if (name == "SwapTotal")
            field = &swapTotal;
        if (field) {
            if (auto value = ParseKilobytes(line.substr(colon + 1)))
                *field = value;
        }
    }
    if (!total)
        return false;
    if (!available) {
        if (!free)
            return false;
        // Summed in steps so that absurd figures saturate instead of wrapping.
        uint64_t sum = *free;
        for (const auto& part : {buffers, cached}) {
            uint64_t add = part.value_or(0);
            sum = add > UINT64_MAX - sum ? UINT64_MAX : sum + add;
        }
        available = sum;
    }
    status.totalPhysical = *total;
    status.availablePhysical = *available;
    while (!overcommitPolicy.empty() && (overcommitPolicy.back() == '\n' || overcommitPolicy.back() == ' '))
        overcommitPolicy.remove_suffix(1);
    const bool strictCommit = overcommitPolicy == "2";
    status.hasPagingFile = !strictCommit || !swapTotal || *swapTotal > 0;
    return true;
}

namespace {

// A small file of the kernel's; empty when it cannot be read. The cap only guards against a file system that
// never ends it.
std::string ReadProcFile(const char* path) {
    std::string text;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < 1024 * 1024)
        text.append(buffer, n);
    std::fclose(f);
    return text;
}

} // namespace

bool ReadMemoryStatus(MemoryStatus& status) {
    return ParseMemInfo(ReadProcFile("/proc/meminfo"), ReadProcFile("/proc/sys/vm/overcommit_memory"), status);
}

uint64_t ProcessMemoryInUse() {
#ifdef VARNO_ASAN_ALLOCATOR
    // The sanitizer keeps freed blocks and shadow memory resident: only what is handed out tells what a program
    // holds.
    return static_cast<uint64_t>(__sanitizer_get_current_allocated_bytes());
#else
    // The second field of statm is the resident set in pages. The file is kept open: reading it again costs one
    // call instead of three.
    static const int statm = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    char text[128];
    const ssize_t got = statm >= 0 ? pread(statm, text, sizeof text - 1, 0) : -1;
    if (got <= 0)
        return 0;
    text[got] = '\0';
    unsigned long long size = 0, resident = 0;
    const long page = sysconf(_SC_PAGESIZE);
    return std::sscanf(text, "%llu %llu", &size, &resident) == 2 && page > 0 ? resident * static_cast<uint64_t>(page)
                                                                             : 0;
#endif
}

} // namespace platform
