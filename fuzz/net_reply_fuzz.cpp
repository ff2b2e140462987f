// Feeds arbitrary bytes to every reader of outside input on the network path: the reply
// envelope (alone and with its payload read in the same pass), a protocol record, strict
// Base64 and the token's percent-decoding. Checked on every input:
//  - an envelope that reads writes back (state, message, payload) to a text that reads as the
//    same values;
//  - reading with a payload class gives the same envelope as reading without, and a payload
//    read in the same pass is the record the payload text reads into on its own;
//  - Base64 that decodes is of the strict form and its bytes encode and decode back to
//    themselves; any bytes encoded decode back to them;
//  - percent-decoding undoes percent-encoding.
#include <engine/json/JsonRecord.h>
#include <net/RSAEncryptor.h>
#include <net/XHttpRequest.h>
#include <net/XHttpResponse.h>
#include <net/records/NetRecords.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);         \
            __builtin_trap();                                                                      \
        }                                                                                          \
    } while (0)

using Beams = orvex::QueryWisdomBeamPieceInfoResponse;

void CheckEnvelope(const std::string& input) {
    std::string text = input, error;
    orvex::XHttpResponse response;
    if (!response.Read(text, error)) {
        FUZZ_CHECK(!error.empty());
        FUZZ_CHECK(text == input); // a failed read leaves the text alone
        return;
    }
    const std::string ext(response.ext());

    // Written back, the envelope reads as the same values.
    std::string written = orvex::XHttpResponse::Write(response.state, response.message, ext);
    orvex::XHttpResponse again;
    FUZZ_CHECK(again.Read(written, error));
    FUZZ_CHECK(again.state == response.state);
    FUZZ_CHECK(again.message == response.message);
    FUZZ_CHECK(again.ext() == ext);

    // The same envelope when the payload is read in the same pass.
    std::string text2 = input;
    orvex::XHttpResponse withPayload;
    orvex::Body payload;
    FUZZ_CHECK(withPayload.Read(text2, error, orvex::RecordClassOf<Beams>(), payload));
    FUZZ_CHECK(withPayload.state == response.state);
    FUZZ_CHECK(withPayload.message == response.message);
    FUZZ_CHECK(withPayload.ext() == ext);

    Beams alone;
    const bool readsAlone = response.HasExt() && orvex::ReadJson(ext, alone, error);
    if (auto inPass = payload.Share<Beams>()) {
        if (!readsAlone) {
            std::fprintf(stderr,
                         "payload read in the envelope's pass does not read alone: %s\n%s\n",
                         error.c_str(), ext.c_str());
            __builtin_trap();
        }
        FUZZ_CHECK(orvex::ToJson(*inPass) == orvex::ToJson(alone));
    }
}

void CheckBase64(const std::string& input) {
    std::string bytes;
    if (orvex::Base64Decode(input, bytes)) {
        // The strict form: whole groups of four, "=" only as the last one or two characters.
        // (Unused low bits of the last group may be set, so the text itself need not come
        // back; the bytes must.)
        FUZZ_CHECK(input.size() % 4 == 0);
        const size_t pad = input.find('=');
        FUZZ_CHECK(pad == std::string::npos || pad + 2 >= input.size());
        const std::string encoded = orvex::Base64Encode(bytes);
        FUZZ_CHECK(encoded.size() == input.size());
        std::string again;
        FUZZ_CHECK(orvex::Base64Decode(encoded, again) && again == bytes);
    }
    std::string back;
    FUZZ_CHECK(orvex::Base64Decode(orvex::Base64Encode(input), back));
    FUZZ_CHECK(back == input);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    CheckEnvelope(input);
    std::string error;
    orvex::QueryInspectionRectificationUnitResponse inspections;
    orvex::ReadJson(input, inspections, error);
    CheckBase64(input);
    (void)orvex::UrlDecode(input);
    FUZZ_CHECK(orvex::UrlDecode(orvex::UrlEncode(input)) == input);
    return 0;
}
