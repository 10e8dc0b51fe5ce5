// Linux build: iconv between UTF-16 and GBK, independent of the locales that
// are installed on the machine. The UTF-16 units are handed over as they lie
// in memory, so this backend needs a little-endian machine.
#include "code_page.h"
#include "console_text.h"

#include <cstring>
#include <iconv.h>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the units are handed to iconv as UTF-16LE");

namespace {

const iconv_t noConverter = reinterpret_cast<iconv_t>(-1);
const WCHAR REPLACEMENT = 0xFFFD;

// One converter for each direction and thread, opened at its first use and
// closed when the thread ends: a converter keeps state between calls.
class Converter {
public:
    Converter(const char *to, const char *from) : converter_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (converter_ != noConverter)
            iconv_close(converter_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    iconv_t get() const { return converter_; }

private:
    iconv_t converter_;
};

iconv_t toGbk()
{
    thread_local const Converter converter("GBK", "UTF-16LE");
    return converter.get();
}

iconv_t fromGbk()
{
    thread_local const Converter converter("UTF-16LE", "GBK");
    return converter.get();
}

} // namespace

void appendConsoleRun(const WCHAR *units, std::size_t count, std::string &out)
{
    const iconv_t converter = toGbk();
    const WCHAR *at = units;
    const WCHAR *end = units + count;
    // GBK needs at most two bytes for a character.
    const std::size_t start = out.size();
    out.resize(start + 2 * count);
    char *outPtr = &out[start];
    std::size_t outLeft = 2 * count;
    if (converter != noConverter)
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    while (at < end) {
        char *inPtr = reinterpret_cast<char *>(const_cast<WCHAR *>(at));
        std::size_t inLeft = static_cast<std::size_t>(end - at) * sizeof(WCHAR);
        const bool done = converter != noConverter
                          && iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
        at = end - inLeft / sizeof(WCHAR);
        if (done)
            break;
        // A character that GBK lacks (or no converter at all): ASCII passes,
        // anything else is "?".
        *outPtr++ = *at < 0x80 ? static_cast<char>(*at) : '?';
        --outLeft;
        ++at;
    }
    out.resize(static_cast<std::size_t>(outPtr - out.data()));
}

std::basic_string<WCHAR> decodeConsoleText(const std::string &text)
{
    const iconv_t converter = fromGbk();
    // GBK gives at most one UTF-16 unit per byte.
    std::basic_string<WCHAR> wide(text.size(), 0);
    char *inPtr = const_cast<char *>(text.data());
    std::size_t inLeft = text.size();
    char *const outStart = reinterpret_cast<char *>(&wide[0]);
    char *outPtr = outStart;
    std::size_t outLeft = wide.size() * sizeof(WCHAR);
    while (inLeft > 0) {
        if (converter != noConverter) {
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
            if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1))
                break;
        }
        // A byte that starts no GBK character: ASCII passes, anything else
        // is U+FFFD, and decoding goes on after it.
        const unsigned char byte = static_cast<unsigned char>(*inPtr);
        const WCHAR unit = byte < 0x80 ? byte : REPLACEMENT;
        std::memcpy(outPtr, &unit, sizeof unit);
        outPtr += sizeof unit;
        outLeft -= sizeof unit;
        ++inPtr;
        --inLeft;
    }
    wide.resize(static_cast<std::size_t>(outPtr - outStart) / sizeof(WCHAR));
    return wide;
}
