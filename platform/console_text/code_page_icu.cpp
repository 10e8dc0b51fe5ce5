// Linux build: Windows' code page 936 through ICU's converter for it
// ("windows-936-2000"), both directions, the user-defined and private-use
// areas included, so that every character and every byte converts as on
// Windows; independent of the locales that the machine has.
#include "code_page.h"
#include "console_text.h"

#include <unicode/ucnv.h>

#include <cstring>

namespace {

const WCHAR REPLACEMENT = 0xFFFD;

// The code page as Windows has it, one converter a thread (a converter
// keeps state between calls).
class Converter {
public:
    Converter()
    {
        UErrorCode error = U_ZERO_ERROR;
        converter_ = ucnv_open("windows-936-2000", &error);
        if (U_FAILURE(error))
            converter_ = nullptr;
    }
    ~Converter()
    {
        if (converter_ != nullptr)
            ucnv_close(converter_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    UConverter *get() const { return converter_; }

private:
    UConverter *converter_;
};

UConverter *codePage()
{
    thread_local const Converter converter;
    return converter.get();
}

// A character that the code page lacks is "?", as Windows writes its
// default character; ICU's own fallbacks (best fits) stay unused.
void toCodePage(UConverter *converter)
{
    UErrorCode error = U_ZERO_ERROR;
    ucnv_setFallback(converter, false);
    ucnv_setSubstChars(converter, "?", 1, &error);
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &error);
    ucnv_resetFromUnicode(converter);
}

} // namespace

void appendConsoleRun(const WCHAR *units, std::size_t count, std::string &out)
{
    UConverter *converter = codePage();
    if (converter == nullptr) {
        // No converter at all: ASCII passes, anything else is "?".
        for (std::size_t i = 0; i < count; ++i)
            out += units[i] < 0x80 ? static_cast<char>(units[i]) : '?';
        return;
    }
    toCodePage(converter);
    // The code page needs at most two bytes for a character.
    const std::size_t start = out.size();
    out.resize(start + 2 * count + 2);
    char *target = &out[start];
    const UChar *source = reinterpret_cast<const UChar *>(units);
    UErrorCode error = U_ZERO_ERROR;
    ucnv_fromUnicode(converter, &target, out.data() + out.size(), &source, source + count, nullptr, true, &error);
    out.resize(U_SUCCESS(error) ? static_cast<std::size_t>(target - out.data()) : start);
}

std::basic_string<WCHAR> decodeConsoleText(const std::string &text)
{
    UConverter *converter = codePage();
    std::basic_string<WCHAR> wide;
    if (converter == nullptr) {
        for (const char c : text) {
            const unsigned char byte = static_cast<unsigned char>(c);
            wide += byte < 0x80 ? static_cast<WCHAR>(byte) : REPLACEMENT;
        }
        return wide;
    }
    UErrorCode error = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &error);
    ucnv_resetToUnicode(converter);
    // The code page gives at most one UTF-16 unit per byte.
    wide.resize(text.size() + 1);
    UChar *target = reinterpret_cast<UChar *>(&wide[0]);
    UChar *const targetStart = target;
    const char *source = text.data();
    error = U_ZERO_ERROR;
    ucnv_toUnicode(converter, &target, targetStart + wide.size(), &source, text.data() + text.size(), nullptr, true,
                   &error);
    wide.resize(U_SUCCESS(error) ? static_cast<std::size_t>(target - targetStart) : 0);
    return wide;
}
