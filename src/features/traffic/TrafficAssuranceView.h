#pragma once

#include <features/traffic/TrafficRecords.h>
#include <framework/QViewBehaviour.h>

#include <memory>
#include <string>
#include <vector>

namespace orvex {

class DynamicSceneManager;
class DynamicSceneObject;
class LineRenderer;
class Node;
class QMsg;
class UI_TrafficAssurance;
struct Material;

// Presents the traffic assurance plan: the plan's scene with its line templates and block
// marker, the streamed terrain of the chosen construction scene, and the selected path drawn
// over it as its original route, its current route (whose texture scrolls along the line) and
// its blocked section with a marker at each end.
class TrafficAssuranceView : public QViewBehaviour {
    ORVEX_COMPONENT_NOCLONE(TrafficAssuranceView)
public:
    static constexpr int32_t kManagerId = 13000;
    int32_t ManagerId() const override { return kManagerId; }

    static constexpr const char* LOADING_CONTENT = "正在加载 : 保通预案";
    static constexpr const char* LOADING_PREFIX = "正在加载 : ";
    static constexpr const char* NODE_DYNAMIC_SCENE_MANAGER = "DynamicSceneManager";
    static constexpr const char* NODE_LINE_ORIGINAL = "LineRenderer_Original";
    static constexpr const char* NODE_LINE_NOW = "LineRenderer_Now";
    static constexpr const char* NODE_LINE_BLOCK = "LineRenderer_Block";
    static constexpr const char* NODE_PATH_BLOCK = "UI_PathBlock3D";
    static constexpr const char* LINE_ORIGINAL = "Original";
    static constexpr const char* LINE_NOW = "Now";
    static constexpr const char* LINE_BLOCK = "Block";
    static constexpr const char* MAIN_TEX = "_MainTex";

    bool IsInit() const { return m_bInit; }
    UI_TrafficAssurance* Panel() const;
    DynamicSceneManager* StreamingManager() const;
    Node* ModelRoot() const { return m_ModelRoot.Get(); }
    const std::vector<Ref<Node>>& Lines() const { return m_ListLineRenderer; }
    const std::vector<Ref<Node>>& Markers() const { return m_ListPathBlock3D; }
    const std::shared_ptr<Material>& MaterialNow() const { return m_MaterialNow; }

    // Re-streams the terrain of another scene of the plan and clears the drawn path.
    void ChangeTrafficAssuranceScene(const std::shared_ptr<TrafficAssuranceData>& data);

protected:
    void OnAwake() override;
    void Update() override;

private:
    struct LineTemplate {
        Ref<Node> node;
        Ref<LineRenderer> line;
    };

    void OnOpenTrafficAssuranceView(int32_t, QMsg& msg);
    void OnChangeSceneSuccees(int32_t, QMsg& msg);
    void OnRefreshTrafficAssuranceView(int32_t, QMsg& msg);
    void OnChangeTrafficAssurancePath(int32_t, QMsg& msg);
    void OnCloseTrafficAssuranceView(int32_t, QMsg& msg);

    // Finds a line template in the scene, keeps it and its material and hides it; false (after
    // logging) when the scene lacks it.
    bool FindLineTemplate(const char* name, LineTemplate& out, std::shared_ptr<Material>& material);
    void OpenLoading(const std::string& content);
    void OnSceneStreamed(const std::vector<DynamicSceneObject*>& placeholders);
    void DrawPath(Node* path);
    void DrawLine(const LineTemplate& tpl, Node* points);
    void AddBlockMarker(const Vec3& position);
    void ClearPaths();

    std::shared_ptr<TrafficAssuranceConfig> m_Config;
    Ref<Component> m_DynamicSceneManager;
    Ref<Component> m_Panel;
    LineTemplate m_LineOriginal;
    LineTemplate m_LineNow;
    LineTemplate m_LineBlock;
    std::shared_ptr<Material> m_MaterialOriginal;
    std::shared_ptr<Material> m_MaterialNow;
    std::shared_ptr<Material> m_MaterialBlock;
    Ref<Node> m_UIPathBlockObj;
    Ref<Node> m_ModelRoot;
    std::vector<Ref<Node>> m_ListLineRenderer;
    std::vector<Ref<Node>> m_ListPathBlock3D;
    bool m_bInit = false;
};

} // namespace orvex
