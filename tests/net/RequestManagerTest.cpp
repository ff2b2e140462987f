#include <framework/QEventID.h>
#include <framework/WaitingManagerData.h>
#include <framework/XFramework.h>
#include <net/DeviceIdentifier.h>
#include <net/RequestManager.h>
#include <net/XHttpManager.h>
#include <support/BusRecorder.h>
#include <support/NetFixture.h>

#include <gtest/gtest.h>

#include <fstream>

namespace orvex {
namespace {

class RequestManagerTest : public test::NetFixture {
protected:
    RequestManagerTest() {
        DeviceIdentifier::SetProvider(world(), [] { return std::string("dev-42"); });
        m_Catalogue = XFramework::Create()->CreateManager<RequestManager>();
        m_Recorder = world().CreateNode("Recorder")->AddComponent<test::EventRecorder>();
        m_Recorder->Listen(QEventID::OnInitAnotherManager);
        m_Log.Clear();
    }

    void SendUserData(const std::string& json) {
        XFramework::Create()->SendEvent(QEventID::SetUserData, Body(json));
    }
    int32_t LastReceiver() const {
        auto* e = m_Recorder->Last(static_cast<int32_t>(QEventID::OnInitAnotherManager));
        auto* d = e ? e->body.As<WaitingManagerData>() : nullptr;
        return d ? d->receiverMgrID : -999;
    }

    RequestManager* m_Catalogue = nullptr;
    test::EventRecorder* m_Recorder = nullptr;
};

TEST_F(RequestManagerTest, FirstUserDataBuildsTheCatalogueAndAnnouncesToAll) {
    EXPECT_EQ(RequestManager::Instance(), m_Catalogue);
    EXPECT_EQ(m_Catalogue->GetUrl(PostUrl::QueryYsyVideoList), "");
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "未注册该地址：QueryYsyVideoList"));

    SendUserData(
        R"({"userid":"u1001","platform":4,"organ_node":11,"config_gis":"config_gis.json","extra":1})");
    ASSERT_EQ(m_Recorder->Count(static_cast<int32_t>(QEventID::OnInitAnotherManager)), 1u);
    EXPECT_EQ(LastReceiver(), -1);
    const std::string url = m_Catalogue->GetUrl(PostUrl::QueryYsyVideoList);
    EXPECT_EQ(url, m_Server.BaseUrl() + "?op=QueryYsyVideoList");
    EXPECT_EQ(m_Http->ProtocalType(url)->name, "QueryYsyVideoListResponse");
    EXPECT_EQ(m_Catalogue->PostUrlDict().size(), POST_URL_NAMES.size());
    EXPECT_EQ(m_Http->Headers(),
              (XHttpHeaderMap{{"userid", "u1001"}, {"platform", "4"}, {"dev", "dev-42"}}));
    EXPECT_EQ(m_Catalogue->GetUserData()->organ_node, 11);

    // A feature manager's call: the callback gets the record read from the envelope.
    std::shared_ptr<QueryYsyVideoListResponse> videos;
    QueryYsyVideoListRequest request;
    request.organ_node = 11;
    m_Http->Post(url, request,
                 [&](const Body& b) { videos = b.Share<QueryYsyVideoListResponse>(); });
    ASSERT_TRUE(RunUntilNet([&] { return videos != nullptr; }));
    // The sample list: two clean records, one repeating a tag and one without a tag (the GIS
    // manager cleans those; the catalogue hands them over as they are).
    ASSERT_EQ(videos->result.size(), 4u);
    EXPECT_EQ(videos->result[0].video_tag_bim, "Video_QLH_01");
    EXPECT_EQ(m_Server.Server().LastTokenText(), "userid=u1001&platform=4&dev=dev-42");
}

TEST_F(RequestManagerTest, LaterUserDataReplacesHeadersAndReannouncesToTheGis) {
    SendUserData(R"({"userid":"u1001","platform":4})");
    const std::string before = m_Catalogue->GetUrl(PostUrl::QueryGeologyPredict);
    m_Http->SetUrlPrefix("http://127.0.0.1:1"); // the table is not rebuilt
    m_Log.Clear();
    SendUserData(R"({"userid":"u1002","platform":3})");
    EXPECT_EQ(m_Recorder->Count(static_cast<int32_t>(QEventID::OnInitAnotherManager)), 2u);
    EXPECT_EQ(LastReceiver(), 7000);
    EXPECT_EQ(m_Catalogue->GetUrl(PostUrl::QueryGeologyPredict), before);
    EXPECT_EQ(m_Http->Headers(),
              (XHttpHeaderMap{{"userid", "u1002"}, {"platform", "3"}, {"dev", "dev-42"}}));
    EXPECT_EQ(m_Log.Count("Header has been replaced! "), 3u);
    for (const auto& l : m_Log.Lines()) EXPECT_EQ(l.text.find("u1002"), std::string::npos);
}

TEST_F(RequestManagerTest, UnreadableUserDataChangesNothing) {
    for (Body body :
         {Body(std::string("{not json")), Body(std::string(R"({"userid":5})")), Body(3)}) {
        XFramework::Create()->SendEvent(QEventID::SetUserData, body);
    }
    EXPECT_EQ(m_Log.Count("UserData is null!"), 3u);
    EXPECT_EQ(m_Recorder->Count(static_cast<int32_t>(QEventID::OnInitAnotherManager)), 0u);
    EXPECT_TRUE(m_Http->Headers().empty());
}

TEST(DeviceIdentifierTest, DesktopDefaultIsAStableKeyedHash) {
    const std::string id = DeviceIdentifier::DesktopDefault();
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id, DeviceIdentifier::DesktopDefault());
    std::string machine;
    std::ifstream("/etc/machine-id") >> machine;
    if (!machine.empty()) {
        EXPECT_EQ(id.find(machine.substr(0, 8)), std::string::npos);
    }
}

} // namespace
} // namespace orvex
