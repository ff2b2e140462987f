/*
 * Fills the floating labels of unit projects and video cameras from a shared record, then shows or
 * hides parts of them depending on whether the label's position is in the camera's view. Both
 * label classes follow one path: the init method stores the record, picks a camera node, hands it
 * to a BillBoard and hooks the button, whose click sends an event built from the record. Updates
 * and clicks do nothing until a record is stored, so init has to come first. The camera node is
 * picked once, at init, and serves both the billboard and the view test.
 */
#include <features/gis/UI_Location3D.h>

#include <content/CameraManager.h>
#include <engine/core/Str.h>
#include <engine/physics/CameraMath.h>
#include <engine/render/RenderComponents.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <framework/APICommand.h>
#include <framework/ClassExtention.h>
#include <framework/QEventID.h>
#include <framework/SceneType.h>
#include <framework/XFramework.h>
#include <ui/BillBoard.h>

namespace orvex {

namespace {
// The node of the camera controller's current camera, else the main camera's.
Node* CurrentCameraNode(World& world) {
    // A missing framework, camera manager or current camera falls through to the main camera, so
    // the result is null when there is no main camera either.
    if (XFramework* fw = XFramework::Existing())
        if (auto* cameras = fw->GetManager<CameraManager>())
            if (Camera* c = cameras->CurrentCamera()) return c->GetNode();
    Camera* main = CameraMath::MainCamera(world);
    return main ? main->GetNode() : nullptr;
}

// Compares with the node's own flag first, so calls repeated on every update write only when the
// state changes. A null component is skipped, which lets callers pass unbound fields.
void SetActiveIfDiffers(Component* c, bool active) {
    if (c && c->GetNode()->ActiveSelf() != active) c->GetNode()->SetActive(active);
}
} // namespace

bool IsInCameraView(Node* cameraNode, const Vec3& position) {
    if (!cameraNode) return false;
    Camera* camera = cameraNode->GetComponent<Camera>();
    if (!camera) camera = CameraMath::MainCamera(*cameraNode->GetWorld());
    if (!camera) return false;
    const Transform& t = cameraNode->GetTransform();
    // The dot product is the distance along the forward axis: for a camera at the origin facing
    // (0, 0, 1), a point at (0, 0, -5) gives -5 and is rejected. This goes before the projection
    // because a perspective divide can map points behind the camera into the 0 to 1 range.
    if (glm::dot(position - t.Position(), t.Forward()) <= 0.0f) return false;
    const Vec3 v = CameraMath::WorldToViewportPoint(*camera, position);
    return v.x >= 0.0f && v.x <= 1.0f && v.y >= 0.0f && v.y <= 1.0f;
}

const BindingTable& UI_Location3D::BindingFields() {
    static const BindingTable t = {
        ORVEX_BIND(UI_Location3D, Title), ORVEX_BIND(UI_Location3D, Text_Title),
        ORVEX_BIND(UI_Location3D, Content), ORVEX_BIND(UI_Location3D, Text_Content),
        ORVEX_BIND(UI_Location3D, Button_ChangeScene)};
    return t;
}

void UI_Location3D::InitLocation3D(const Body& uiData) {
    auto data = uiData.Share<QueryAllUnitProjectInfoResult>();
    // Returning here leaves m_Data unset and the button unhooked, so the label stays idle.
    if (ClassExtention::IsNull(data)) return;
    m_Data = data;
    m_CameraTrans = CurrentCameraNode(*GetWorld());

    // Kind icon: an interchange is a bridge whose name says so.
    std::string icon;
    // The suffix counts for bridges only: a tunnel whose name ends in 互通 still gets the icon of
    // its own type.
    if (data->unit_project_type == static_cast<int32_t>(SceneType::BIMBridge) &&
        EndsWith(data->unit_project_name, INTERCHANGE_SUFFIX))
        icon = ICON_INTERCHANGE;
    else icon = "Image_" + EnumToString(static_cast<SceneType>(data->unit_project_type));
    if (Text_Title) {
        if (Node* n = Text_Title->GetNode()->FindChild(icon)) n->SetActive(true);
        Text_Title->SetText(data->unit_project_name);
    }
    SetActiveIfDiffers(Button_ChangeScene.Get(), data->unit_project_is_bim == 1);

    // The bound text is the template that AddLine clones, so it is hidden itself and only the
    // clones show.
    if (Text_Content) Text_Content->GetNode()->SetActive(false);
    switch (static_cast<SceneType>(data->unit_project_type)) {
    case SceneType::BIMBridge:
    case SceneType::BIMTunnel:
    case SceneType::BIMRoad:
        // Prefix K, kilo 12 and meter 300 come out as K12+300.
        AddLine(Format("起始桩号：{0}{1}+{2}", data->unit_project_pile_prefix,
                       data->unit_project_pile_start_kilo, data->unit_project_pile_start_meter));
        AddLine(Format("终止桩号：{0}{1}+{2}", data->unit_project_pile_prefix,
                       data->unit_project_pile_end_kilo, data->unit_project_pile_end_meter));
        AddLine("长        度：" + data->unit_project_pile_length + "米");
        AddLine("计划进度：" + data->unit_project_plan + "%");
        AddLine("实际进度：" + data->unit_project_build + "%");
        break;
    case SceneType::BIMBeam:
        AddLine("台座数量：" + data->unit_project_bed + "个");
        AddLine("梁片总数：" + data->unit_project_slice + "片");
        break;
    default: break;
    }

    BillBoard* billboard = GetNode()->GetComponent<BillBoard>();
    if (!billboard) billboard = GetNode()->AddComponent<BillBoard>();
    billboard->SetCamera(m_CameraTrans.Get());
    GetNode()->SetActive(data->unit_project_is_show);
    if (Button_ChangeScene)
        Button_ChangeScene->m_OnClick.AddListener({this, &UI_Location3D::OnChangeScene});
}

// Clones the template under Content and resets the local transform, so that the line takes its
// place from the parent. The clone is switched on explicitly because its template was switched
// off.
void UI_Location3D::AddLine(const std::string& text) {
    if (!Text_Content || !Content) return;
    Node* line = GetWorld()->Instantiate(*Text_Content->GetNode(), Content->GetNode());
    orvex::Transform& t = line->GetTransform();
    t.SetLocalRotation(Quat(1, 0, 0, 0));
    t.SetLocalScale(Vec3(1.0f));
    t.SetLocalPosition(Vec3(0.0f));
    if (Text* label = line->GetComponent<Text>()) label->SetText(text);
    line->SetActive(true);
}

// Only ever switches a label on: a label hidden by its record appears when its ID is selected, and
// a different ID leaves it as it is.
void UI_Location3D::IsSelect(int32_t unitId) {
    if (m_Data && unitId == m_Data->unit_project_id) GetNode()->SetActive(true);
}

void UI_Location3D::OnChangeScene() {
    if (m_Data) SendEvent(QEventID::SceneTransfer, Body(ToText(m_Data->unit_project_id)));
}

void UI_Location3D::Update() {
    if (!m_Data) return;
    const bool inView = IsInCameraView(m_CameraTrans.Get(), GetNode()->GetTransform().Position());
    SetActiveIfDiffers(Title.Get(), inView);
    // Without the flag test, a label in view would bring back the button that InitLocation3D hid
    // for a record without BIM.
    if (m_Data->unit_project_is_bim == 1) SetActiveIfDiffers(Button_ChangeScene.Get(), inView);
}

const BindingTable& UI_Video3D::BindingFields() {
    static const BindingTable t = {ORVEX_BIND(UI_Video3D, Button_Video)};
    return t;
}

void UI_Video3D::Init(const Body& uiData) {
    auto data = uiData.Share<QueryYsyVideoListResult>();
    if (ClassExtention::IsNull(data)) return;
    m_Data = data;
    m_CameraTrans = CurrentCameraNode(*GetWorld());
    BillBoard* billboard = GetNode()->GetComponent<BillBoard>();
    if (!billboard) billboard = GetNode()->AddComponent<BillBoard>();
    billboard->SetCamera(m_CameraTrans.Get());
    if (Button_Video) Button_Video->m_OnClick.AddListener({this, &UI_Video3D::OnVideo});
}

void UI_Video3D::OnVideo() {
    // The whole shared record travels as the command's body, not just an ID.
    if (m_Data)
        SendEvent(QEventID::SendCommand,
                  Body(APICommandData::Allocate(APICommand::OpenVideo, Body(m_Data))));
}

void UI_Video3D::Update() {
    if (!m_Data) return;
    SetActiveIfDiffers(Button_Video.Get(),
                       IsInCameraView(m_CameraTrans.Get(), GetNode()->GetTransform().Position()));
}

} // namespace orvex
