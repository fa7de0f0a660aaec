// Base64 as the XML store writes binary values: any text decodes within
// its capacity, and any bytes come back from their encoding.
#include "fuzz_support.h"
#include "persist/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const bool crlf = in.Byte() & 1;
    const std::vector<uint8_t> rest = in.Rest();

    std::vector<uint8_t> decoded(CQWBase64Encoder::DecodedSize(rest.size()));
    const size_t got = CQWBase64Encoder().Decode(reinterpret_cast<const char*>(rest.data()), rest.size(),
                                                  decoded.data(), decoded.size());
    if (got > decoded.size()) abort();

    std::string text(CQWBase64Encoder::EncodedSize(rest.size()) * 2 + 4, '\0');
    text.resize(CQWBase64Encoder(crlf, crlf).Encode(rest.data(), rest.size(), text.data(), text.size()));
    std::vector<uint8_t> back(CQWBase64Encoder::DecodedSize(text.size()));
    back.resize(CQWBase64Encoder().Decode(text.data(), text.size(), back.data(), back.size()));
    if (back != rest) abort();
    return 0;
}
