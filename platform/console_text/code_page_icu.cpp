// Linux build: Windows' code page 936 through ICU's converter for it
// ("windows-936-2000"), both directions, the user-defined and private-use
// areas included, so that every character and every byte converts as on
// Windows; independent of the locales that the machine has.
#include "code_page.h"
#include "console_text.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <cstring>

namespace {

// What Windows reads for bytes that are no character.
const WCHAR UNDEFINED = u'?';

// Each character that the code page lacks is one "?", as Windows writes
// its default character: ICU's own substitution would drop the default
// ignorable ones (U+3164, the variation selectors, ...).
void questionMark(const void *, UConverterFromUnicodeArgs *args, const UChar *, int32_t, UChar32,
                  UConverterCallbackReason reason, UErrorCode *error)
{
    if (reason > UCNV_IRREGULAR)
        return;
    *error = U_ZERO_ERROR;
    ucnv_cbFromUWriteBytes(args, "?", 1, 0, error);
}

// The code page as Windows has it, one converter a thread (a converter
// keeps state between calls): a character it lacks is one "?", a byte
// sequence it does not define stops the conversion (characterOf says what
// Windows reads there), and ICU's own fallbacks (best fits) stay unused, as
// in Windows' conversion without them.
class Converter {
public:
    Converter()
    {
        UErrorCode error = U_ZERO_ERROR;
        converter_ = ucnv_open("windows-936-2000", &error);
        if (U_FAILURE(error)) {
            converter_ = nullptr;
            return;
        }
        ucnv_setFallback(converter_, false);
        ucnv_setFromUCallBack(converter_, questionMark, nullptr, nullptr, nullptr, &error);
        ucnv_setToUCallBack(converter_, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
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

// The character of the `length` bytes at `bytes` (one, or a lead byte and
// the next), or UNDEFINED.
WCHAR characterOf(UConverter *converter, const char *bytes, std::size_t length)
{
    UErrorCode error = U_ZERO_ERROR;
    UChar unit[2];
    const int32_t units = ucnv_toUChars(converter, unit, 2, bytes, static_cast<int32_t>(length), &error);
    return U_SUCCESS(error) && units == 1 ? static_cast<WCHAR>(unit[0]) : UNDEFINED;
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
    ucnv_resetFromUnicode(converter);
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
    // As Windows reads code page 936: a lead byte takes the byte after it,
    // whatever it is, and a pair that is no character (or a lead byte at
    // the end) is one "?"; every other byte is a character of its own.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = gbkLeadByte(static_cast<unsigned char>(text[at])) ? 2 : 1;
        if (at + length > text.size()) {
            wide += UNDEFINED;
            break;
        }
        wide += converter != nullptr ? characterOf(converter, text.data() + at, length)
                : text[at] >= 0                ? static_cast<WCHAR>(text[at])
                                               : UNDEFINED;
        at += length;
    }
    return wide;
}
