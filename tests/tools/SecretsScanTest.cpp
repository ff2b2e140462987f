// The demo's whole conversation with every log captured: the viewer's log as its host receives
// it, every line logged anywhere in the process, and the project server's request log. None of
// them may hold the token (as sent or decrypted), the user data the host passed, the user ID,
// a line of the RSA keys, or the device identifier.
#include <engine/core/Log.h>
#include <support/DemoFixture.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace orvex {

namespace {

// Distinct enough that no other text of the demo holds it by chance.
constexpr const char* DEVICE_ID = "dev-5c1e9a7734b2f08d";

struct Secret {
    std::string what;
    std::string text;
};

// The lines of a PEM text that give the key away: its armour and every body line.
std::vector<Secret> PemSecrets(const std::string& name, const std::string& pem) {
    std::vector<Secret> out;
    for (std::string line : test::Lines(pem)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("-----", 0) == 0) continue; // the armour is searched for on its own
        if (line.size() >= 16) out.push_back({name + " key line", line});
    }
    return out;
}

class SecretsScanTest : public test::DemoFixture {
protected:
    SecretsScanTest() : DemoFixture("secrets") {
        m_ServerLog = [this](const std::string& line) {
            std::lock_guard lock(m_ServerMutex);
            m_ServerLines.push_back(line);
        };
        m_Settings["deviceId"] = DEVICE_ID;
    }

    std::mutex m_ServerMutex;
    std::vector<std::string> m_ServerLines;
};

} // namespace

TEST_F(SecretsScanTest, NoLogOfTheDemoHoldsTheTokenUserDataKeysOrDeviceId) {
    CaptureLogSink process; // every line logged in the process, from any thread
    // The whole demo but its screenshots: drawing adds no log line worth the time it takes.
    std::vector<std::string> script;
    for (const std::string& line : test::DemoScriptLines())
        if (line.rfind("snapshot ", 0) != 0) script.push_back(line);
    std::vector<std::string> lines;
    ASSERT_EQ(PlayScript(script, lines), tools::ScriptHost::EXIT_OK)
        << ::testing::PrintToString(lines);

    const auto tokens = m_Server->SeenTokens();
    ASSERT_FALSE(tokens.empty()) << "no operation request reached the server";
    std::string user = test::ReadText(std::filesystem::path(ORVEX_DEMO_DIR) / "user.json");
    while (!user.empty() && (user.back() == '\n' || user.back() == '\r')) user.pop_back();

    std::vector<Secret> secrets = {
        {"user data", user},          {"user ID", "u1001"},       {"device identifier", DEVICE_ID},
        {"PEM armour", "-----BEGIN"}, {"PEM armour", "-----END"},
    };
    for (const auto& [header, text] : tokens) {
        ASSERT_FALSE(text.empty()) << "a token the server could not read";
        // The token text holds the device identifier the viewer was given.
        EXPECT_NE(text.find(std::string("dev=") + DEVICE_ID), std::string::npos) << text;
        secrets.push_back({"token header", header});
        secrets.push_back({"start of the token header", header.substr(0, 24)});
        secrets.push_back({"token text", text});
    }
    for (const Secret& s : PemSecrets("public", test::SampleKeyPair().publicPem))
        secrets.push_back(s);
    for (const Secret& s : PemSecrets("private", test::SampleKeyPair().privatePem))
        secrets.push_back(s);

    // The viewer's log as the host received it ("[I] ", "[W] ", "[E] " lines of the scripted
    // host's output; its ">> " lines are the commands the viewer sent).
    std::vector<std::string> viewerLog;
    for (const std::string& l : lines)
        if (l.rfind("[I] ", 0) == 0 || l.rfind("[W] ", 0) == 0 || l.rfind("[E] ", 0) == 0)
            viewerLog.push_back(l);
    std::vector<std::string> processLog;
    for (const auto& l : process.Lines()) processLog.push_back(l.text);
    std::vector<std::string> serverLog;
    {
        std::lock_guard lock(m_ServerMutex);
        serverLog = m_ServerLines;
    }
    // The captures hold what they should: the user data's arrival (its length only), and the
    // server's operations.
    auto any = [](const std::vector<std::string>& v, const std::string& fragment) {
        for (const std::string& l : v)
            if (l.find(fragment) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(any(viewerLog, "Orvex3D ExecuteCommand : 3#@(")) << viewerLog.size();
    EXPECT_TRUE(any(processLog, "Orvex3D ExecuteCommand : 3#@(")) << processLog.size();
    EXPECT_TRUE(any(serverLog, "POST /?op=QueryAllUnitProjectInfo 200")) << serverLog.size();

    const std::pair<const char*, const std::vector<std::string>*> captures[] = {
        {"viewer", &viewerLog}, {"process", &processLog}, {"server", &serverLog}};
    for (const auto& [name, capture] : captures) {
        for (const Secret& s : secrets) {
            size_t hits = 0;
            std::string first;
            for (const std::string& l : *capture) {
                if (l.find(s.text) == std::string::npos) continue;
                if (hits++ == 0) first = l;
            }
            EXPECT_EQ(hits, 0u) << s.what << " in the " << name << " log, first: " << first;
        }
    }
}

} // namespace orvex
