#pragma once

#include <support/TestSupport.h>

#include <engine/gui/Canvas.h>
#include <engine/gui/EventSystem.h>
#include <engine/gui/Font.h>
#include <engine/gui/Graphic.h>
#include <engine/gui/RectTransform.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>

#include <memory>
#include <string>

namespace orvex::test {

// The CJK font installed by scripts/setup, loaded once for all text tests.
inline std::shared_ptr<Font> TestFont() {
    static std::shared_ptr<Font> font = [] {
        std::string error;
        auto f = Font::LoadFromFile("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0, &error);
        EXPECT_TRUE(f) << error;
        return f;
    }();
    return font;
}

// A World with a 1000 x 500 screen canvas (scale 1) and an event system.
class GuiFixture : public WorldFixture {
protected:
    GuiFixture() {
        world().MakeCurrent();
        world().SetScreenSize(1000, 500);
        m_CanvasNode = world().CreateNode("Canvas");
        m_CanvasNode->AddComponent<RectTransform>();
        m_Canvas = m_CanvasNode->AddComponent<Canvas>();
        m_Canvas->UpdateCanvas();
        m_Events = world().CreateNode("EventSystem")->AddComponent<UIEventSystem>();
    }

    // A child element with anchors at the parent's lower-left corner, pivot at its own.
    RectTransform* Box(const std::string& name, Node* parent, Vec2 pos, Vec2 size) {
        Node* n = world().CreateNode(name, parent ? parent : m_CanvasNode);
        auto* rt = n->AddComponent<RectTransform>();
        rt->SetAnchors(Vec2(0), Vec2(0));
        rt->SetPivot(Vec2(0));
        rt->SetSizeDelta(size);
        rt->SetAnchoredPosition(pos);
        return rt;
    }
    // The same with an image that takes hits.
    Image* ImageBox(const std::string& name, Node* parent, Vec2 pos, Vec2 size) {
        return Box(name, parent, pos, size)->GetNode()->AddComponent<Image>();
    }

    void Click(Vec2 p) {
        m_Events->ProcessPointer({p, true, false, {}, 0});
        m_Events->ProcessPointer({p, false, true, {}, 0});
    }

    Node* m_CanvasNode = nullptr;
    Canvas* m_Canvas = nullptr;
    UIEventSystem* m_Events = nullptr;
};

} // namespace orvex::test
