#include <engine/gui/GuiReaders.h>

#include <engine/archive/ComponentReaders.h>
#include <engine/gui/Canvas.h>
#include <engine/gui/Dropdown.h>
#include <engine/gui/EventSystem.h>
#include <engine/gui/Graphic.h>
#include <engine/gui/InputField.h>
#include <engine/gui/Layout.h>
#include <engine/gui/ScrollRect.h>
#include <engine/gui/Selectable.h>
#include <engine/gui/Slider.h>
#include <engine/gui/UIPolyline.h>
#include <engine/scene/Node.h>
#include <mutex>

namespace orvex {

namespace {

template <class T>
T* GetOrAdd(Node& node) {
    if (T* existing = node.GetComponent<T>()) return existing;
    return node.AddComponent<T>();
}

template <class E>
E Enum(const ArchiveFields& f, std::string_view key, E def) {
    return static_cast<E>(f.Int(key, static_cast<int>(def)));
}

// A node reference: a relative path, resolved now when the node already exists (parents are
// read before their children) and otherwise on first use.
template <class T>
void ReadRef(const ArchiveFields& f, std::string_view key, UIRef<T>& ref, Node& node) {
    if (!f[key].IsString()) return;
    ref.SetPath(f.String(key));
    ref.Get(&node);
}

std::vector<Vec2> Vector2List(const ArchiveFields& f, std::string_view key) {
    std::vector<Vec2> out;
    ArchiveFields a = f[key];
    for (size_t i = 0; i < a.Size(); ++i) {
        ArchiveFields p = a.At(i);
        out.emplace_back(static_cast<float>(p.At(0).AsNumber(0)), static_cast<float>(p.At(1).AsNumber(0)));
    }
    return out;
}

std::shared_ptr<Texture> TextureAt(const ComponentReadContext& ctx, int index) {
    const auto& t = ctx.resources.textures;
    return index >= 0 && static_cast<size_t>(index) < t.size() ? t[index] : nullptr;
}

void ReadEnabled(const ArchiveFields& f, Component& c) { c.SetEnabled(f.Bool("enabled", c.IsEnabled())); }

void ReadGraphic(const ArchiveFields& f, Graphic& g) {
    g.m_Color = f.Vector4("color", g.m_Color);
    g.m_RaycastTarget = f.Bool("raycastTarget", g.m_RaycastTarget);
    ReadEnabled(f, g);
}

void ReadSelectable(const ArchiveFields& f, Selectable& s, Node& node) {
    s.m_Interactable = f.Bool("interactable", s.m_Interactable);
    ReadRef(f, "targetGraphic", s.m_TargetGraphic, node);
    s.m_Colors.normalColor = f.Vector4("normalColor", s.m_Colors.normalColor);
    s.m_Colors.highlightedColor = f.Vector4("highlightedColor", s.m_Colors.highlightedColor);
    s.m_Colors.pressedColor = f.Vector4("pressedColor", s.m_Colors.pressedColor);
    s.m_Colors.selectedColor = f.Vector4("selectedColor", s.m_Colors.selectedColor);
    s.m_Colors.disabledColor = f.Vector4("disabledColor", s.m_Colors.disabledColor);
    ReadEnabled(f, s);
}

RectOffset ReadPadding(const ArchiveFields& f, RectOffset def) {
    ArchiveFields p = f["padding"];
    if (!p.IsArray()) return def;
    return {static_cast<int>(p.At(0).AsNumber(def.left)), static_cast<int>(p.At(1).AsNumber(def.right)),
            static_cast<int>(p.At(2).AsNumber(def.top)), static_cast<int>(p.At(3).AsNumber(def.bottom))};
}

bool ReadRectTransform(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* rt = GetOrAdd<RectTransform>(ctx.node);
    rt->m_AnchorMin = f.Vector2("anchorMin", rt->m_AnchorMin);
    rt->m_AnchorMax = f.Vector2("anchorMax", rt->m_AnchorMax);
    rt->m_Pivot = f.Vector2("pivot", rt->m_Pivot);
    rt->m_SizeDelta = f.Vector2("sizeDelta", rt->m_SizeDelta);
    rt->SetAnchoredPosition(f.Vector2("anchoredPosition", rt->AnchoredPosition()));
    return true;
}

bool ReadCanvas(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* c = GetOrAdd<Canvas>(ctx.node);
    c->m_RenderMode = Enum(f, "renderMode", c->m_RenderMode);
    c->m_SortingOrder = f.Int("sortingOrder", c->m_SortingOrder);
    c->m_OverrideSorting = f.Bool("overrideSorting", c->m_OverrideSorting);
    c->m_PlaneDistance = f.Float("planeDistance", c->m_PlaneDistance);
    GetOrAdd<RectTransform>(ctx.node);
    return true;
}

bool ReadCanvasScaler(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* s = GetOrAdd<CanvasScaler>(ctx.node);
    s->m_UiScaleMode = Enum(f, "uiScaleMode", s->m_UiScaleMode);
    s->m_ScaleFactor = f.Float("scaleFactor", s->m_ScaleFactor);
    s->m_ReferenceResolution = f.Vector2("referenceResolution", s->m_ReferenceResolution);
    s->m_ScreenMatchMode = Enum(f, "screenMatchMode", s->m_ScreenMatchMode);
    s->m_MatchWidthOrHeight = f.Float("matchWidthOrHeight", s->m_MatchWidthOrHeight);
    s->m_ReferencePixelsPerUnit = f.Float("referencePixelsPerUnit", s->m_ReferencePixelsPerUnit);
    return true;
}

bool ReadCanvasGroup(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* g = GetOrAdd<CanvasGroup>(ctx.node);
    g->SetAlpha(f.Float("alpha", g->m_Alpha));
    g->m_Interactable = f.Bool("interactable", g->m_Interactable);
    g->m_BlocksRaycasts = f.Bool("blocksRaycasts", g->m_BlocksRaycasts);
    g->m_IgnoreParentGroups = f.Bool("ignoreParentGroups", g->m_IgnoreParentGroups);
    return true;
}

bool ReadImage(const ArchiveFields& f, ComponentReadContext& ctx, std::string* error) {
    auto* img = GetOrAdd<Image>(ctx.node);
    ReadGraphic(f, *img);
    if (f.Has("sprite")) {
        auto tex = TextureAt(ctx, f.Int("sprite", -1));
        if (!tex) {
            *error = "sprite texture " + std::to_string(f.Int("sprite", -1)) + " does not exist";
            return false;
        }
        img->m_Sprite = Sprite::FromTexture(std::move(tex));
        img->m_Sprite->border = f.Vector4("spriteBorder", img->m_Sprite->border);
        if (f.Has("spriteRect")) {
            const Vec4 r = f.Vector4("spriteRect", Vec4(0.0f));
            img->m_Sprite->rect = {r.x, r.y, r.z, r.w};
        }
    }
    img->m_Type = Enum(f, "type", img->m_Type);
    img->m_FillMethod = Enum(f, "fillMethod", img->m_FillMethod);
    img->m_FillOrigin = f.Int("fillOrigin", img->m_FillOrigin);
    img->m_FillAmount = f.Float("fillAmount", img->m_FillAmount);
    img->m_PreserveAspect = f.Bool("preserveAspect", img->m_PreserveAspect);
    return true;
}

bool ReadRawImage(const ArchiveFields& f, ComponentReadContext& ctx, std::string* error) {
    auto* img = GetOrAdd<RawImage>(ctx.node);
    ReadGraphic(f, *img);
    if (f.Has("texture")) {
        img->m_Texture = TextureAt(ctx, f.Int("texture", -1));
        if (!img->m_Texture) {
            *error = "texture " + std::to_string(f.Int("texture", -1)) + " does not exist";
            return false;
        }
    }
    const Vec4 uv = f.Vector4("uvRect", Vec4(img->m_UvRect.x, img->m_UvRect.y, img->m_UvRect.width,
                                             img->m_UvRect.height));
    img->m_UvRect = {uv.x, uv.y, uv.z, uv.w};
    return true;
}

bool ReadText(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* t = GetOrAdd<Text>(ctx.node);
    ReadGraphic(f, *t);
    t->m_Text = f.String("text", t->m_Text);
    t->m_FontName = f.String("fontName", t->m_FontName);
    t->m_FontSize = f.Int("fontSize", t->m_FontSize);
    t->m_LineSpacing = f.Float("lineSpacing", t->m_LineSpacing);
    t->m_Alignment = Enum(f, "alignment", t->m_Alignment);
    t->m_HorizontalOverflow = Enum(f, "horizontalOverflow", t->m_HorizontalOverflow);
    t->m_VerticalOverflow = Enum(f, "verticalOverflow", t->m_VerticalOverflow);
    return true;
}

bool ReadRectMask2D(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    ReadEnabled(f, *GetOrAdd<RectMask2D>(ctx.node));
    return true;
}

bool ReadMask(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* m = GetOrAdd<Mask>(ctx.node);
    m->m_ShowMaskGraphic = f.Bool("showMaskGraphic", m->m_ShowMaskGraphic);
    ReadEnabled(f, *m);
    return true;
}

bool ReadLayoutElement(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* e = GetOrAdd<LayoutElement>(ctx.node);
    e->m_IgnoreLayout = f.Bool("ignoreLayout", e->m_IgnoreLayout);
    e->m_MinWidth = f.Float("minWidth", e->m_MinWidth);
    e->m_MinHeight = f.Float("minHeight", e->m_MinHeight);
    e->m_PreferredWidth = f.Float("preferredWidth", e->m_PreferredWidth);
    e->m_PreferredHeight = f.Float("preferredHeight", e->m_PreferredHeight);
    e->m_FlexibleWidth = f.Float("flexibleWidth", e->m_FlexibleWidth);
    e->m_FlexibleHeight = f.Float("flexibleHeight", e->m_FlexibleHeight);
    e->m_LayoutPriority = f.Int("layoutPriority", e->m_LayoutPriority);
    return true;
}

void ReadHorV(const ArchiveFields& f, HorizontalOrVerticalLayoutGroup& g) {
    g.m_Padding = ReadPadding(f, g.m_Padding);
    g.m_ChildAlignment = Enum(f, "childAlignment", g.m_ChildAlignment);
    g.m_Spacing = f.Float("spacing", g.m_Spacing);
    g.m_ChildForceExpandWidth = f.Bool("childForceExpandWidth", g.m_ChildForceExpandWidth);
    g.m_ChildForceExpandHeight = f.Bool("childForceExpandHeight", g.m_ChildForceExpandHeight);
    g.m_ChildControlWidth = f.Bool("childControlWidth", g.m_ChildControlWidth);
    g.m_ChildControlHeight = f.Bool("childControlHeight", g.m_ChildControlHeight);
    g.m_ReverseArrangement = f.Bool("reverseArrangement", g.m_ReverseArrangement);
    ReadEnabled(f, g);
}

bool ReadHorizontalLayoutGroup(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    ReadHorV(f, *GetOrAdd<HorizontalLayoutGroup>(ctx.node));
    return true;
}

bool ReadVerticalLayoutGroup(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    ReadHorV(f, *GetOrAdd<VerticalLayoutGroup>(ctx.node));
    return true;
}

bool ReadGridLayoutGroup(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* g = GetOrAdd<GridLayoutGroup>(ctx.node);
    g->m_Padding = ReadPadding(f, g->m_Padding);
    g->m_ChildAlignment = Enum(f, "childAlignment", g->m_ChildAlignment);
    g->m_StartCorner = Enum(f, "startCorner", g->m_StartCorner);
    g->m_StartAxis = Enum(f, "startAxis", g->m_StartAxis);
    g->m_CellSize = f.Vector2("cellSize", g->m_CellSize);
    g->m_Spacing = f.Vector2("spacing", g->m_Spacing);
    g->m_Constraint = Enum(f, "constraint", g->m_Constraint);
    g->m_ConstraintCount = f.Int("constraintCount", g->m_ConstraintCount);
    ReadEnabled(f, *g);
    return true;
}

bool ReadContentSizeFitter(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* c = GetOrAdd<ContentSizeFitter>(ctx.node);
    c->m_HorizontalFit = Enum(f, "horizontalFit", c->m_HorizontalFit);
    c->m_VerticalFit = Enum(f, "verticalFit", c->m_VerticalFit);
    ReadEnabled(f, *c);
    return true;
}

bool ReadSelectableOnly(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    ReadSelectable(f, *GetOrAdd<Selectable>(ctx.node), ctx.node);
    return true;
}

bool ReadButton(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    ReadSelectable(f, *GetOrAdd<Button>(ctx.node), ctx.node);
    return true;
}

bool ReadToggle(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* t = GetOrAdd<Toggle>(ctx.node);
    ReadSelectable(f, *t, ctx.node);
    t->SetInitialIsOn(f.Bool("isOn", t->IsOn()));
    if (f["group"].IsString()) t->SetGroupPath(f.String("group"));
    ReadRef(f, "graphic", t->m_Graphic, ctx.node);
    return true;
}

bool ReadToggleGroup(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* g = GetOrAdd<ToggleGroup>(ctx.node);
    g->m_AllowSwitchOff = f.Bool("allowSwitchOff", g->m_AllowSwitchOff);
    return true;
}

bool ReadSlider(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* s = GetOrAdd<Slider>(ctx.node);
    ReadSelectable(f, *s, ctx.node);
    ReadRef(f, "fillRect", s->m_FillRect, ctx.node);
    ReadRef(f, "handleRect", s->m_HandleRect, ctx.node);
    s->m_Direction = Enum(f, "direction", s->m_Direction);
    s->m_MinValue = f.Float("minValue", s->m_MinValue);
    s->m_MaxValue = f.Float("maxValue", s->m_MaxValue);
    s->m_WholeNumbers = f.Bool("wholeNumbers", s->m_WholeNumbers);
    s->SetInitialValue(f.Float("value", s->Value()));
    return true;
}

bool ReadScrollbar(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* s = GetOrAdd<Scrollbar>(ctx.node);
    ReadSelectable(f, *s, ctx.node);
    ReadRef(f, "handleRect", s->m_HandleRect, ctx.node);
    s->m_Direction = Enum(f, "direction", s->m_Direction);
    s->m_Size = f.Float("size", s->m_Size);
    s->m_NumberOfSteps = f.Int("numberOfSteps", s->m_NumberOfSteps);
    s->SetInitialValue(f.Float("value", s->Value()));
    return true;
}

bool ReadScrollRect(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* s = GetOrAdd<ScrollRect>(ctx.node);
    ReadRef(f, "content", s->m_Content, ctx.node);
    ReadRef(f, "viewport", s->m_Viewport, ctx.node);
    ReadRef(f, "horizontalScrollbar", s->m_HorizontalScrollbar, ctx.node);
    ReadRef(f, "verticalScrollbar", s->m_VerticalScrollbar, ctx.node);
    s->m_Horizontal = f.Bool("horizontal", s->m_Horizontal);
    s->m_Vertical = f.Bool("vertical", s->m_Vertical);
    s->m_MovementType = Enum(f, "movementType", s->m_MovementType);
    s->m_ScrollSensitivity = f.Float("scrollSensitivity", s->m_ScrollSensitivity);
    ReadEnabled(f, *s);
    return true;
}

bool ReadDropdown(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* d = GetOrAdd<Dropdown>(ctx.node);
    ReadSelectable(f, *d, ctx.node);
    ReadRef(f, "captionText", d->m_CaptionText, ctx.node);
    ReadRef(f, "captionImage", d->m_CaptionImage, ctx.node);
    ReadRef(f, "template", d->m_Template, ctx.node);
    ReadRef(f, "itemText", d->m_ItemText, ctx.node);
    ReadRef(f, "itemImage", d->m_ItemImage, ctx.node);
    ArchiveFields opts = f["options"];
    if (opts.IsArray()) {
        d->m_Options.clear();
        for (size_t i = 0; i < opts.Size(); ++i) {
            ArchiveFields o = opts.At(i);
            Dropdown::OptionData data;
            if (o.IsString()) {
                data.text = o.AsString();
            } else {
                data.text = o.String("text");
                if (o.Has("image"))
                    if (auto tex = TextureAt(ctx, o.Int("image", -1))) data.image = Sprite::FromTexture(tex);
            }
            d->m_Options.push_back(std::move(data));
        }
    }
    d->SetInitialValue(f.Int("value", d->Value()));
    return true;
}

bool ReadInputField(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* in = GetOrAdd<InputField>(ctx.node);
    ReadSelectable(f, *in, ctx.node);
    ReadRef(f, "textComponent", in->m_TextComponent, ctx.node);
    ReadRef(f, "placeholder", in->m_Placeholder, ctx.node);
    in->m_ContentType = Enum(f, "contentType", in->m_ContentType);
    in->m_LineType = Enum(f, "lineType", in->m_LineType);
    in->m_CharacterLimit = f.Int("characterLimit", in->m_CharacterLimit);
    in->m_ReadOnly = f.Bool("readOnly", in->m_ReadOnly);
    in->SetTextWithoutNotify(f.String("text", in->GetText()));
    return true;
}

bool ReadUIPolyline(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* l = GetOrAdd<UIPolyline>(ctx.node);
    ReadGraphic(f, *l);
    if (f.Has("points")) l->m_Points = Vector2List(f, "points");
    l->m_BezierMode = Enum(f, "bezierMode", l->m_BezierMode);
    l->m_BezierSegmentsPerCurve = f.Int("bezierSegmentsPerCurve", l->m_BezierSegmentsPerCurve);
    l->m_LineThickness = f.Float("lineThickness", l->m_LineThickness);
    l->m_RelativeSize = f.Bool("relativeSize", l->m_RelativeSize);
    return true;
}

bool ReadEventSystem(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* e = GetOrAdd<UIEventSystem>(ctx.node);
    e->m_PixelDragThreshold = f.Float("pixelDragThreshold", e->m_PixelDragThreshold);
    return true;
}

bool ReadEventTrigger(const ArchiveFields&, ComponentReadContext& ctx, std::string*) {
    GetOrAdd<UIEventTrigger>(ctx.node);
    return true;
}

} // namespace

namespace {
void RegisterGuiComponentReadersOnce() {
    auto reg = [](std::string_view name, ComponentReader r) {
        ComponentReaders::Register(std::string(name), std::move(r));
    };
    reg(RectTransform::kTypeName, ReadRectTransform);
    reg(Canvas::kTypeName, ReadCanvas);
    reg(CanvasScaler::kTypeName, ReadCanvasScaler);
    reg(CanvasGroup::kTypeName, ReadCanvasGroup);
    reg(Image::kTypeName, ReadImage);
    reg(RawImage::kTypeName, ReadRawImage);
    reg(Text::kTypeName, ReadText);
    reg(RectMask2D::kTypeName, ReadRectMask2D);
    reg(Mask::kTypeName, ReadMask);
    reg(LayoutElement::kTypeName, ReadLayoutElement);
    reg(HorizontalLayoutGroup::kTypeName, ReadHorizontalLayoutGroup);
    reg(VerticalLayoutGroup::kTypeName, ReadVerticalLayoutGroup);
    reg(GridLayoutGroup::kTypeName, ReadGridLayoutGroup);
    reg(ContentSizeFitter::kTypeName, ReadContentSizeFitter);
    reg(Selectable::kTypeName, ReadSelectableOnly);
    reg(Button::kTypeName, ReadButton);
    reg(Toggle::kTypeName, ReadToggle);
    reg(ToggleGroup::kTypeName, ReadToggleGroup);
    reg(Slider::kTypeName, ReadSlider);
    reg(Scrollbar::kTypeName, ReadScrollbar);
    reg(ScrollRect::kTypeName, ReadScrollRect);
    reg(Dropdown::kTypeName, ReadDropdown);
    reg(InputField::kTypeName, ReadInputField);
    reg(UIPolyline::kTypeName, ReadUIPolyline);
    reg(UIEventSystem::kTypeName, ReadEventSystem);
    reg(UIEventTrigger::kTypeName, ReadEventTrigger);
}
} // namespace

// Process-wide registries, filled once whoever asks first; every viewer reads them after.
void RegisterGuiComponentReaders() {
    static std::once_flag once;
    std::call_once(once, RegisterGuiComponentReadersOnce);
}

} // namespace orvex
