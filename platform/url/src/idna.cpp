#include "idna.h"

#include "base/utf8.h"
#include "code_points.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <vector>

namespace qovra::url {

namespace {

struct IdnaCloser {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};
using IdnaHandle = std::unique_ptr<UIDNA, IdnaCloser>;

// Non-transitional processing with CheckBidi and CheckJoiners; UseSTD3ASCIIRules off.
const UIDNA* uts46() {
    static const IdnaHandle handle = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* idna = uidna_openUTS46(
            UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
        return IdnaHandle(U_SUCCESS(status) ? idna : nullptr);
    }();
    return handle.get();
}

// ICU cannot switch off CheckHyphens or VerifyDnsLength, which the non-strict domain parser
// leaves off; the errors that only those checks raise do not count.
constexpr uint32_t ignored_errors = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                                    UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_EMPTY_LABEL |
                                    UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

struct IcuResult {
    std::string output;
    uint32_t errors = 0;
};

// One ToASCII call. ICU's own failures (a label of more than about a thousand code points is
// one) count as errors.
std::optional<IcuResult> icu_to_ascii(const UIDNA* idna, std::string_view domain) {
    if (domain.size() > INT32_MAX / 4)
        return std::nullopt;
    // Punycode of a label is rarely longer than its UTF-8; grow once when it is.
    std::string out(domain.size() + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        int32_t written =
            uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                   out.data(), static_cast<int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(written) + 1, '\0');
            continue;
        }
        if (U_FAILURE(status))
            return std::nullopt;
        out.resize(static_cast<std::size_t>(written));
        return IcuResult{std::move(out), info.errors};
    }
    return std::nullopt;
}

// Whether an ASCII domain from ToASCII holds a label with a right-to-left or Arabic-number
// code point once decoded, which makes the whole domain a Bidi domain name.
bool is_bidi_domain(const UIDNA* idna, std::string_view ascii) {
    if (ascii.find("xn--") == std::string_view::npos)
        return false;
    std::string out(ascii.size() * 4 + 16, '\0');
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t written =
        uidna_nameToUnicodeUTF8(idna, ascii.data(), static_cast<int32_t>(ascii.size()), out.data(),
                                static_cast<int32_t>(out.size()), &info, &status);
    // Cannot decode: assume it is, so that the stricter check runs.
    if (U_FAILURE(status))
        return true;
    out.resize(static_cast<std::size_t>(written));
    for (char32_t c : base::utf8::decode_without_bom(out)) {
        auto direction = u_charDirection(static_cast<UChar32>(c));
        if (direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC ||
            direction == U_ARABIC_NUMBER)
            return true;
    }
    return false;
}

// Labels per ToASCII call. ICU rewrites its whole output for every non-ASCII label, so one call
// on a domain of very many labels takes quadratic time; groups of labels keep it linear.
constexpr std::size_t labels_per_call = 128;

std::vector<std::string_view> label_groups(std::string_view domain) {
    std::vector<std::string_view> groups;
    std::size_t start = 0;
    std::size_t labels = 0;
    for (std::size_t i = 0; i < domain.size(); ++i) {
        if (domain[i] != '.' || ++labels < labels_per_call)
            continue;
        groups.push_back(domain.substr(start, i - start));
        start = i + 1;
        labels = 0;
    }
    groups.push_back(domain.substr(start));
    return groups;
}

std::expected<std::string, ParseError> unicode_to_ascii(std::string_view domain) {
    const UIDNA* idna = uts46();
    const auto failure = std::unexpected(ParseError::DomainToAscii);
    if (idna == nullptr)
        return failure;
    auto groups = label_groups(domain);
    if (groups.size() == 1) {
        auto result = icu_to_ascii(idna, domain);
        if (!result || (result->errors & ~ignored_errors) != 0)
            return failure;
        return std::move(result->output);
    }
    // ASCII "." never changes under mapping, so the groups are whole labels and their results
    // join with "." to the result for the whole domain. CheckBidi is the exception: it applies
    // to every label once any label of the domain is right-to-left.
    std::string output;
    bool bidi = false;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        auto result = icu_to_ascii(idna, groups[i]);
        if (!result || (result->errors & ~ignored_errors) != 0)
            return failure;
        bidi = bidi || is_bidi_domain(idna, result->output);
        if (i != 0)
            output.push_back('.');
        output += result->output;
    }
    if (bidi) {
        // Leading each group with a right-to-left label (HEBREW LETTER ALEF, which passes the
        // Bidi rule itself) makes ICU check all of the group's labels.
        for (std::string_view group : groups) {
            std::string led = "\xD7\x90.";
            led += group;
            auto result = icu_to_ascii(idna, led);
            if (!result || (result->errors & ~ignored_errors) != 0)
                return failure;
        }
    }
    return output;
}

} // namespace

// The domain parser with beStrict false.
std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain) {
    std::string result;
    // 5. An ASCII domain is only lower-cased, whatever ToASCII would say of it.
    if (std::ranges::all_of(domain, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        result.reserve(domain.size());
        for (char c : domain)
            result.push_back(static_cast<char>(ascii_lowercase(static_cast<unsigned char>(c))));
    } else {
        // 6. Otherwise ToASCII, which fails on any error it records.
        auto ascii = unicode_to_ascii(domain);
        if (!ascii)
            return ascii;
        result = std::move(*ascii);
    }
    // 7. The empty domain is failure.
    if (result.empty())
        return std::unexpected(ParseError::DomainToAscii);
    // 8. So is a forbidden domain code point.
    if (std::ranges::any_of(result, [](char c) {
            return is_forbidden_domain_code_point(static_cast<unsigned char>(c));
        }))
        return std::unexpected(ParseError::DomainInvalidCodePoint);
    return result;
}

} // namespace qovra::url
