/*
 * Creates or finds the UI root, then tracks panels by name through two maps, one for pending loads
 * and one for open panels. OpenUI goes through CreateUI, which starts a template load; the
 * loader's answer returns to OnPanelTemplateLoaded or OnPanelTemplateFailed, and a token decides
 * whether that answer still counts. A loaded template is bound to its panel class, moved to its
 * layer, registered and initialised before the caller hears of it. Closing a name drops its open
 * entry or cancels its load, and the back stack keeps panel records so that Back can open them
 * again by name.
 */
#include <engine/core/Log.h>
#include <engine/gui/Canvas.h>
#include <engine/render/RenderComponents.h>
#include <engine/scene/World.h>
#include <framework/ui/GraphicRaycaster.h>
#include <framework/ui/UIFontLoader.h>
#include <framework/ui/UIManager.h>
#include <framework/ui/UIResources.h>

namespace orvex {

namespace {

// Depth-first search of the World's roots for a manager made some other way.
UIManager* FindExistingManager(World& world) {
    for (auto& root : world.Roots())
        if (!root->IsDestroyed())
            if (auto* m = root->GetComponentInChildren<UIManager>(true)) return m;
    return nullptr;
}

} // namespace

UIManager* UIManager::Existing() {
    World* world = World::Current();
    return world ? world->GetSingleton<UIManager>() : nullptr;
}

// Tries the registered singleton, then a manager already sitting somewhere in the scene, then the
// built-in template. The last two are registered and get InitRoot here, so later calls return at
// the first test.
UIManager* UIManager::Instance() {
    World* world = World::Current();
    if (!world) return nullptr;
    if (auto* m = world->GetSingleton<UIManager>()) return m;
    if (auto* m = FindExistingManager(*world)) {
        world->SetSingleton(m);
        m->InitRoot();
        return m;
    }
    Node* root = UIResources::Load(*world, ROOT_NAME);
    if (!root) {
        Log::Error(ERROR_LOAD_ROOT);
        return nullptr;
    }
    auto* m = root->GetComponent<UIManager>();
    if (!m) m = root->AddComponent<UIManager>();
    root->SetName(ROOT_NAME);
    // Only a root without a parent is marked persistent; a parented one shares its parent's
    // lifetime.
    if (!root->Parent()) world->DontDestroyOnLoad(root);
    world->SetSingleton(m);
    m->InitRoot();
    return m;
}

bool UIManager::InitRoot() {
    Node* root = GetNode();
    // The panels' texts need the CJK font, which arrives in an archive once the loader is ready.
    if (!root->GetComponent<UIFontLoader>()) root->AddComponent<UIFontLoader>();
    // Node names differ from the level names in places: AnimationUnderPage uses "AnimationUnder"
    // and AnimationOnPage uses "AnimationOn". A layer that is not found stays null, and
    // MoveToLevel then leaves panels of that level where they are.
    mBgTrans = root->FindChild("Bg");
    mAnimationUnderTrans = root->FindChild("AnimationUnder");
    mCommonTrans = root->FindChild("Common");
    mAnimationOnTrans = root->FindChild("AnimationOn");
    mPopUITrans = root->FindChild("PopUI");
    mConstTrans = root->FindChild("Const");
    mToastTrans = root->FindChild("Toast");
    mForwardTrans = root->FindChild("Forward");
    if (Node* cam = root->FindChild(UI_CAMERA_NAME)) mUICamera = cam->GetComponent<Camera>();
    mCanvas = root->GetComponent<Canvas>();
    mCanvasScaler = root->GetComponent<CanvasScaler>();
    mGraphicRaycaster = root->GetComponent<GraphicRaycaster>();
    return true;
}

void UIManager::OnBeforeDestroy() {
    // Pending loads would otherwise call back into a manager that is gone.
    for (auto& [name, entry] : m_DictLoadingRequest) CancelRequest(entry.request);
    m_DictLoadingRequest.clear();
    QMgrBehaviour::OnBeforeDestroy();
}

Node* UIManager::LevelNode(UILevel level) const {
    switch (level) {
    case UILevel::Bg: return mBgTrans.Get();
    case UILevel::AnimationUnderPage: return mAnimationUnderTrans.Get();
    case UILevel::Common: return mCommonTrans.Get();
    case UILevel::AnimationOnPage: return mAnimationOnTrans.Get();
    case UILevel::PopUI: return mPopUITrans.Get();
    case UILevel::Const: return mConstTrans.Get();
    case UILevel::Toast: return mToastTrans.Get();
    case UILevel::Forward: return mForwardTrans.Get();
    default: return nullptr; // Guide and unknown values: the panel stays where it is
    }
}

// Null for a name without an entry and also for an entry whose component is gone, so CreateUI
// loads such a panel again and overwrites the stale entry. IsOpen looks at the entry alone and can
// still be true then.
IPanel* UIManager::OpenPanel(const std::string& name) const {
    auto it = m_DictUI.find(name);
    if (it == m_DictUI.end()) return nullptr;
    return dynamic_cast<IPanel*>(it->second.Get());
}

void UIManager::OpenUI(const std::string& name, Body uiData, UILevel canvasLevel,
                       OnPanelLoaded onPanelLoaded, OnPanelLoadFailed onPanelLoadFailed) {
    // An open panel just gets Open with the new data: Init is not repeated and canvasLevel is not
    // applied.
    if (IPanel* panel = OpenPanel(name)) {
        panel->Open(uiData);
        if (onPanelLoaded) onPanelLoaded(panel);
        return;
    }
    // CreateUI runs Init before this wrapper, so a new panel sees Init, then Open, and then the
    // caller's callback runs.
    auto loaded = [uiData, cb = std::move(onPanelLoaded)](IPanel* panel) {
        panel->Open(uiData);
        if (cb) cb(panel);
    };
    CreateUI(name, uiData, std::move(loaded), std::move(onPanelLoadFailed), canvasLevel);
}

void UIManager::CreateUI(const std::string& name, Body uiData, OnPanelLoaded onPanelLoaded,
                         OnPanelLoadFailed onPanelLoadFailed, UILevel level) {
    if (IPanel* panel = OpenPanel(name)) {
        MoveToLevel(panel, level);
        panel->Init(uiData);
        if (onPanelLoaded) onPanelLoaded(panel);
        return;
    }
    // A second request during a load is only logged: its data and callbacks are dropped, and the
    // first load continues unchanged.
    if (IsLoading(name)) {
        Log::Error(ERROR_PANEL_LOADING + name);
        return;
    }
    // The entry exists before the loader is asked, so a loader that answers at once finds it;
    // the token tells this load's callbacks from those of a later load of the same name.
    const uint64_t token = m_NextToken++;
    m_DictLoadingRequest[name] = LoadingEntry{token, nullptr};
    Ref<UIManager> self(this);
    PrefabRequest request = UIPanel::Load(
        name,
        [self, name, token, uiData, onPanelLoaded, onPanelLoadFailed, level](Node* node) {
            if (UIManager* m = self.Get())
                m->OnPanelTemplateLoaded(name, token, node, uiData, onPanelLoaded,
                                         onPanelLoadFailed, level);
        },
        [self, name, token, onPanelLoadFailed]() {
            if (UIManager* m = self.Get()) m->OnPanelTemplateFailed(name, token, onPanelLoadFailed);
        });
    // A loader that answered inside Load has already had its entry erased, or a callback may have
    // begun a newer load of this name; the request is stored only if the entry is still this
    // load's.
    auto it = m_DictLoadingRequest.find(name);
    if (it != m_DictLoadingRequest.end() && it->second.token == token) it->second.request = request;
}

// Erases the entry only for the load that made it. For example, load 1 of a name is closed and
// load 2 started: a late answer with token 1 finds token 2, gets false and leaves the new entry
// alone.
bool UIManager::ForgetLoading(const std::string& name, uint64_t token) {
    auto it = m_DictLoadingRequest.find(name);
    if (it == m_DictLoadingRequest.end() || it->second.token != token) return false;
    m_DictLoadingRequest.erase(it);
    return true;
}

void UIManager::OnPanelTemplateLoaded(const std::string& name, uint64_t token, Node* node,
                                      Body uiData, OnPanelLoaded onPanelLoaded,
                                      OnPanelLoadFailed onPanelLoadFailed, UILevel level) {
    auto it = m_DictLoadingRequest.find(name);
    if (it == m_DictLoadingRequest.end() || it->second.token != token) {
        // Cancelled after the loader made the node: nobody wants it.
        if (node && GetWorld()) GetWorld()->Destroy(node);
        return;
    }
    IPanel* panel = XCommonUtilityExtends::BindComponentAutomatically(node, name);
    if (!panel) {
        // The entry goes before the failure callback runs, so that callback can request the same
        // name again without being refused as loading.
        ForgetLoading(name, token);
        if (node && GetWorld()) GetWorld()->Destroy(node);
        if (onPanelLoadFailed) onPanelLoadFailed();
        return;
    }
    // Matchers act on the controls held in bound fields, so they must follow the binding above.
    XCommonUtility::ApplyMatcherAttribute(node, name, m_ArrayMatchers);
    MoveToLevel(panel, level);
    node->SetName(name);
    auto info = std::make_shared<UIPanelInfo>();
    info->Level = level;
    info->PanelName = name;
    panel->SetPanelInfo(info);
    // Registered before Init, so code run by Init or the callback can already find the panel by
    // name. The loading entry goes last, which keeps IsLoading true until both have returned.
    m_DictUI[name] = Ref<Component>(panel->PanelComponent());
    panel->Init(uiData);
    if (onPanelLoaded) onPanelLoaded(panel);
    ForgetLoading(name, token);
}

void UIManager::OnPanelTemplateFailed(const std::string& name, uint64_t token,
                                      OnPanelLoadFailed onPanelLoadFailed) {
    // False means the load was cancelled or replaced, and its failure callback then stays silent.
    if (!ForgetLoading(name, token)) return;
    if (onPanelLoadFailed) onPanelLoadFailed();
}

void UIManager::MoveToLevel(IPanel* panel, UILevel level) {
    Node* layer = LevelNode(level);
    Node* node = panel ? panel->Transform() : nullptr;
    // Guide has no layer node, so its panels keep their parent and position.
    if (!layer || !node) return;
    // The template's anchors and offsets place the panel within its level: keep the anchored
    // position across the move (the level's rectangle, not the template's empty parent, is
    // what it is anchored to from now on).
    RectTransform* rt = RectTransform::Of(node);
    const Vec2 anchored = rt ? rt->AnchoredPosition() : Vec2(0.0f);
    node->SetParent(layer, false);
    if (rt) {
        rt->SetAnchoredPosition(anchored);
        rt->Apply();
    }
}

void UIManager::ShowUI(const std::string& name) {
    if (IPanel* panel = OpenPanel(name)) panel->Show();
}

void UIManager::HideUI(const std::string& name) {
    if (IPanel* panel = OpenPanel(name)) panel->Hide();
}

void UIManager::CancelRequest(const PrefabRequest& request) {
    World* world = GetWorld();
    IPrefabLoader* loader = world ? world->GetService<IPrefabLoader>() : nullptr;
    // The request is null while the loader is still inside Load, and there is nothing to cancel
    // then.
    if (loader && request) loader->CancelLoadingRequest(request);
}

void UIManager::CloseUI(const std::string& name) {
    auto open = m_DictUI.find(name);
    if (open != m_DictUI.end()) {
        // The reference is copied because erasing destroys the entry, and erasing first means the
        // name is already absent while Close runs.
        Ref<Component> ref = open->second;
        m_DictUI.erase(open);
        if (auto* panel = dynamic_cast<IPanel*>(ref.Get())) panel->Close(true);
        return;
    }
    auto loading = m_DictLoadingRequest.find(name);
    if (loading != m_DictLoadingRequest.end()) {
        PrefabRequest request = loading->second.request;
        m_DictLoadingRequest.erase(loading);
        CancelRequest(request);
    }
}

void UIManager::CloseAllUI() {
    // Both maps are emptied before anything is cancelled or destroyed, so code triggered by that
    // cannot alter the map being walked. The clear is needed because a moved-from map has no
    // guaranteed content.
    auto loading = std::move(m_DictLoadingRequest);
    m_DictLoadingRequest.clear();
    for (auto& [name, entry] : loading) CancelRequest(entry.request);
    auto open = std::move(m_DictUI);
    m_DictUI.clear();
    World* world = GetWorld();
    // Destroys the nodes directly instead of calling each panel's Close; the back stack is left as
    // it is.
    for (auto& [name, ref] : open)
        if (Component* c = ref.Get(); c && world) world->Destroy(c->GetNode());
}

UIPanel* UIManager::GetUI(const std::string& name) const {
    auto it = m_DictUI.find(name);
    return it == m_DictUI.end() ? nullptr : dynamic_cast<UIPanel*>(it->second.Get());
}

void UIManager::Push(IPanel* view) {
    if (!view) return;
    // The record and the node's name are read before Close destroys the panel; the stack shares
    // ownership of the record, so it outlives the panel.
    std::shared_ptr<UIPanelInfo> info = view->PanelInfo();
    Node* node = view->Transform();
    const std::string name = node ? node->Name() : std::string();
    mUIStack.push(info);
    view->Close(true);
    m_DictUI.erase(name);
}

void UIManager::Back(const std::string& currentPanelName) {
    // Nothing to go back to: the current panel stays.
    if (mUIStack.empty()) return;
    // With A's record on the stack and B showing, Back("B") pops A, closes B and opens A on its
    // recorded level. The record is removed, so a further Back needs another Push.
    std::shared_ptr<UIPanelInfo> info = mUIStack.top();
    mUIStack.pop();
    CloseUI(currentPanelName);
    if (info) OpenUI(info->PanelName, info->UIData, info->Level);
}

void UIManager::SetResolution(float width, float height) {
    if (CanvasScaler* s = mCanvasScaler.Get()) s->SetReferenceResolution({width, height});
}

void UIManager::SetMatchOnWidthOrHeight(float heightPercent) {
    if (CanvasScaler* s = mCanvasScaler.Get()) s->SetMatchWidthOrHeight(heightPercent);
}

std::string UIManager::PanelNameOf(std::string_view fullName) const {
    auto it = mFullname4UIBehaviourName.find(fullName);
    if (it != mFullname4UIBehaviourName.end()) return it->second;
    // "Game.Main" has its last dot at index 4, so the name is the text from index 5, "Main"; a
    // name without a dot is used whole. The result is cached under the full name.
    const size_t dot = fullName.rfind('.');
    std::string name(dot == std::string_view::npos ? fullName : fullName.substr(dot + 1));
    mFullname4UIBehaviourName.emplace(std::string(fullName), name);
    return name;
}

} // namespace orvex
