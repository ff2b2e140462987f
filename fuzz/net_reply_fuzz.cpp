// Feeds arbitrary bytes to every reader of outside input on the network path: the reply
// envelope, a protocol record, strict Base64 and the token's percent-decoding.
#include <engine/json/JsonRecord.h>
#include <net/RSAEncryptor.h>
#include <net/XHttpRequest.h>
#include <net/XHttpResponse.h>
#include <net/records/NetRecords.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string text = input, error;
    orvex::XHttpResponse response;
    if (response.Read(text, error) && response.HasExt()) {
        orvex::QueryWisdomBeamPieceInfoResponse beams;
        orvex::ReadJson(response.ext(), beams, error, response.ExtCapacity());
    }
    orvex::QueryInspectionRectificationUnitResponse inspections;
    orvex::ReadJson(input, inspections, error);
    std::string bytes;
    orvex::Base64Decode(input, bytes);
    (void)orvex::UrlDecode(input);
    return 0;
}
