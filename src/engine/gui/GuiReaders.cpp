/*
 * Turns archived component data into live GUI components on a node. Constexpr field tables pair
 * archive keys with members or accessors, and ReadFields applies a table to a component.
 * Components described by a plain list of fields are registered with a table alone; those with
 * textures, padding, option lists or other special input have a reader function that applies
 * tables and handles the rest by hand. RegisterGuiComponentReaders enters these readers in a
 * process-wide registry once. A reader reports failure by returning false with a message in error.
 */
#include <engine/gui/GuiReaders.h>

#include <engine/archive/ComponentFields.h>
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

using namespace ComponentFields;

std::vector<Vec2> Vector2List(const ArchiveFields& f, std::string_view key) {
    std::vector<Vec2> out;
    ArchiveFields a = f[key];
    for (size_t i = 0; i < a.Size(); ++i) {
        ArchiveFields p = a.At(i);
        out.emplace_back(static_cast<float>(p.At(0).AsNumber(0)),
                         static_cast<float>(p.At(1).AsNumber(0)));
    }
    return out;
}

// With 3 textures, index 2 gives the last one, while 3 and -1 give null. Callers decide whether
// null is an error: ReadImage and ReadRawImage fail, ReadDropdown goes on.
std::shared_ptr<Texture> TextureAt(const ComponentReadContext& ctx, int index) {
    const auto& t = ctx.resources.textures;
    return index >= 0 && static_cast<size_t>(index) < t.size() ? t[index] : nullptr;
}

// The four numbers are in the order left, right, top, bottom, unlike a sprite border, which starts
// left, bottom. Without an array the given padding is kept, and an entry that is not a number
// keeps that side. The casts drop fractions, so 4.9 becomes 4.
RectOffset ReadPadding(const ArchiveFields& f, RectOffset def) {
    ArchiveFields p = f["padding"];
    if (!p.IsArray()) return def;
    return {static_cast<int>(p.At(0).AsNumber(def.left)),
            static_cast<int>(p.At(1).AsNumber(def.right)),
            static_cast<int>(p.At(2).AsNumber(def.top)),
            static_cast<int>(p.At(3).AsNumber(def.bottom))};
}

// The text table nests this one, while the image, raw image and polyline readers apply it in a
// separate ReadFields call. The state tint has no key because it comes from the control's state.
constexpr auto kGraphicFields =
    FieldTable(Field("color", &Graphic::m_Color), Field("raycastTarget", &Graphic::m_RaycastTarget),
               Enabled());

// Used as it stands for Selectable and Button and nested in five more tables, from toggles to
// input fields, so a key added here appears in those too. The colours take two member pointers
// because they lie inside m_Colors.
constexpr auto kSelectableFields = FieldTable(
    Field("interactable", &Selectable::m_Interactable),
    NodeRef("targetGraphic", &Selectable::m_TargetGraphic),
    Field("normalColor", &Selectable::m_Colors, &ColorBlock::normalColor),
    Field("highlightedColor", &Selectable::m_Colors, &ColorBlock::highlightedColor),
    Field("pressedColor", &Selectable::m_Colors, &ColorBlock::pressedColor),
    Field("selectedColor", &Selectable::m_Colors, &ColorBlock::selectedColor),
    Field("disabledColor", &Selectable::m_Colors, &ColorBlock::disabledColor), Enabled());

constexpr auto kRectTransformFields = FieldTable(
    Field("anchorMin", &RectTransform::m_AnchorMin),
    Field("anchorMax", &RectTransform::m_AnchorMax), Field("pivot", &RectTransform::m_Pivot),
    Field("sizeDelta", &RectTransform::m_SizeDelta),
    Property("anchoredPosition", &RectTransform::AnchoredPosition,
             &RectTransform::SetAnchoredPosition));

constexpr auto kCanvasFields = FieldTable(Field("renderMode", &Canvas::m_RenderMode),
                                          Field("sortingOrder", &Canvas::m_SortingOrder),
                                          Field("overrideSorting", &Canvas::m_OverrideSorting),
                                          Field("planeDistance", &Canvas::m_PlaneDistance));

constexpr auto kCanvasScalerFields =
    FieldTable(Field("uiScaleMode", &CanvasScaler::m_UiScaleMode),
               Field("scaleFactor", &CanvasScaler::m_ScaleFactor),
               Field("referenceResolution", &CanvasScaler::m_ReferenceResolution),
               Field("screenMatchMode", &CanvasScaler::m_ScreenMatchMode),
               Field("matchWidthOrHeight", &CanvasScaler::m_MatchWidthOrHeight),
               Field("referencePixelsPerUnit", &CanvasScaler::m_ReferencePixelsPerUnit));

constexpr auto kCanvasGroupFields =
    FieldTable(Property("alpha", &CanvasGroup::m_Alpha, &CanvasGroup::SetAlpha),
               Field("interactable", &CanvasGroup::m_Interactable),
               Field("blocksRaycasts", &CanvasGroup::m_BlocksRaycasts),
               Field("ignoreParentGroups", &CanvasGroup::m_IgnoreParentGroups));

constexpr auto kImageFields =
    FieldTable(Field("type", &Image::m_Type), Field("fillMethod", &Image::m_FillMethod),
               Field("fillOrigin", &Image::m_FillOrigin), Field("fillAmount", &Image::m_FillAmount),
               Field("preserveAspect", &Image::m_PreserveAspect));

// m_Font has no key: an archive names a font, and Text::ResolveFont looks the name up when the
// text is measured or laid out, so the font may be registered after the component is read.
constexpr auto kTextFields =
    FieldTable(kGraphicFields, Field("text", &Text::m_Text), Field("fontName", &Text::m_FontName),
               Field("fontSize", &Text::m_FontSize), Field("lineSpacing", &Text::m_LineSpacing),
               Field("alignment", &Text::m_Alignment),
               Field("horizontalOverflow", &Text::m_HorizontalOverflow),
               Field("verticalOverflow", &Text::m_VerticalOverflow));

constexpr auto kMaskFields =
    FieldTable(Field("showMaskGraphic", &Mask::m_ShowMaskGraphic), Enabled());

constexpr auto kLayoutElementFields = FieldTable(
    Field("ignoreLayout", &LayoutElement::m_IgnoreLayout),
    Field("minWidth", &LayoutElement::m_MinWidth), Field("minHeight", &LayoutElement::m_MinHeight),
    Field("preferredWidth", &LayoutElement::m_PreferredWidth),
    Field("preferredHeight", &LayoutElement::m_PreferredHeight),
    Field("flexibleWidth", &LayoutElement::m_FlexibleWidth),
    Field("flexibleHeight", &LayoutElement::m_FlexibleHeight),
    Field("layoutPriority", &LayoutElement::m_LayoutPriority));

using HorV = HorizontalOrVerticalLayoutGroup;
// One table serves horizontal and vertical groups, since the members are reached through their
// common base. Padding is absent because LayoutGroupReader reads it separately as an array.
constexpr auto kHorVFields =
    FieldTable(Field("childAlignment", &HorV::m_ChildAlignment), Field("spacing", &HorV::m_Spacing),
               Field("childForceExpandWidth", &HorV::m_ChildForceExpandWidth),
               Field("childForceExpandHeight", &HorV::m_ChildForceExpandHeight),
               Field("childControlWidth", &HorV::m_ChildControlWidth),
               Field("childControlHeight", &HorV::m_ChildControlHeight),
               Field("reverseArrangement", &HorV::m_ReverseArrangement), Enabled());

constexpr auto kGridLayoutGroupFields = FieldTable(
    Field("childAlignment", &GridLayoutGroup::m_ChildAlignment),
    Field("startCorner", &GridLayoutGroup::m_StartCorner),
    Field("startAxis", &GridLayoutGroup::m_StartAxis),
    Field("cellSize", &GridLayoutGroup::m_CellSize), Field("spacing", &GridLayoutGroup::m_Spacing),
    Field("constraint", &GridLayoutGroup::m_Constraint),
    Field("constraintCount", &GridLayoutGroup::m_ConstraintCount), Enabled());

constexpr auto kContentSizeFitterFields =
    FieldTable(Field("horizontalFit", &ContentSizeFitter::m_HorizontalFit),
               Field("verticalFit", &ContentSizeFitter::m_VerticalFit), Enabled());

// isOn goes through SetInitialIsOn rather than straight into a member. The group and the graphic
// are missing here because ReadToggle takes care of them.
constexpr auto kToggleFields =
    FieldTable(kSelectableFields, Property("isOn", &Toggle::IsOn, &Toggle::SetInitialIsOn));

constexpr auto kToggleGroupFields =
    FieldTable(Field("allowSwitchOff", &ToggleGroup::m_AllowSwitchOff));

constexpr auto kSliderFields = FieldTable(
    kSelectableFields, NodeRef("fillRect", &Slider::m_FillRect),
    NodeRef("handleRect", &Slider::m_HandleRect), Field("direction", &Slider::m_Direction),
    Field("minValue", &Slider::m_MinValue), Field("maxValue", &Slider::m_MaxValue),
    Field("wholeNumbers", &Slider::m_WholeNumbers),
    Property("value", &Slider::Value, &Slider::SetInitialValue));

constexpr auto kScrollbarFields =
    FieldTable(kSelectableFields, NodeRef("handleRect", &Scrollbar::m_HandleRect),
               Field("direction", &Scrollbar::m_Direction), Field("size", &Scrollbar::m_Size),
               Field("numberOfSteps", &Scrollbar::m_NumberOfSteps),
               Property("value", &Scrollbar::Value, &Scrollbar::SetInitialValue));

constexpr auto kScrollRectFields = FieldTable(
    NodeRef("content", &ScrollRect::m_Content), NodeRef("viewport", &ScrollRect::m_Viewport),
    NodeRef("horizontalScrollbar", &ScrollRect::m_HorizontalScrollbar),
    NodeRef("verticalScrollbar", &ScrollRect::m_VerticalScrollbar),
    Field("horizontal", &ScrollRect::m_Horizontal), Field("vertical", &ScrollRect::m_Vertical),
    Field("movementType", &ScrollRect::m_MovementType),
    Field("scrollSensitivity", &ScrollRect::m_ScrollSensitivity), Enabled());

constexpr auto kDropdownFields = FieldTable(
    kSelectableFields, NodeRef("captionText", &Dropdown::m_CaptionText),
    NodeRef("captionImage", &Dropdown::m_CaptionImage), NodeRef("template", &Dropdown::m_Template),
    NodeRef("itemText", &Dropdown::m_ItemText), NodeRef("itemImage", &Dropdown::m_ItemImage));

// The text is listed after the content type, line type and character limit because
// SetTextWithoutNotify filters against the values those members hold at that moment: a Pin field
// given "12a4" keeps "124". No change event is sent.
constexpr auto kInputFieldFields = FieldTable(
    kSelectableFields, NodeRef("textComponent", &InputField::m_TextComponent),
    NodeRef("placeholder", &InputField::m_Placeholder),
    Field("contentType", &InputField::m_ContentType), Field("lineType", &InputField::m_LineType),
    Field("characterLimit", &InputField::m_CharacterLimit),
    Field("readOnly", &InputField::m_ReadOnly),
    Property("text", &InputField::GetText, &InputField::SetTextWithoutNotify));

constexpr auto kUIPolylineFields =
    FieldTable(Field("bezierMode", &UIPolyline::m_BezierMode),
               Field("bezierSegmentsPerCurve", &UIPolyline::m_BezierSegmentsPerCurve),
               Field("lineThickness", &UIPolyline::m_LineThickness),
               Field("relativeSize", &UIPolyline::m_RelativeSize));

constexpr auto kEventSystemFields =
    FieldTable(Field("pixelDragThreshold", &UIEventSystem::m_PixelDragThreshold));

// The node also gets a RectTransform if it has none, whether or not the archive lists one; an
// existing one is left as it is.
bool ReadCanvas(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    ReadFields(f, ctx.node, *GetOrAddComponent<Canvas>(ctx.node), kCanvasFields);
    GetOrAddComponent<RectTransform>(ctx.node);
    return true;
}

// The sprite key is an index into the loaded textures; without the key the present sprite stays.
// If the index finds no texture, the reader returns false, and the component remains on the node
// with its graphic fields already set. The message is written through error without a null test,
// so the caller must pass a string.
bool ReadImage(const ArchiveFields& f, ComponentReadContext& ctx, std::string* error) {
    auto* img = GetOrAddComponent<Image>(ctx.node);
    ReadFields(f, ctx.node, *img, kGraphicFields);
    if (f.Has("sprite")) {
        auto tex = TextureAt(ctx, f.Int("sprite", -1));
        if (!tex) {
            *error = "sprite texture " + std::to_string(f.Int("sprite", -1)) + " does not exist";
            return false;
        }
        // A new sprite is made for this image, covering the whole texture until spriteRect narrows
        // it, so border and rectangle changes do not reach other images that use the same texture.
        img->m_Sprite = Sprite::FromTexture(std::move(tex));
        img->m_Sprite->border = f.Vector4("spriteBorder", img->m_Sprite->border);
        if (f.Has("spriteRect")) {
            const Vec4 r = f.Vector4("spriteRect", Vec4(0.0f));
            // The four numbers are x, y, width and height, not two corners: [10, 20, 30, 40] is a
            // region 30 wide and 40 high.
            img->m_Sprite->rect = {r.x, r.y, r.z, r.w};
        }
    }
    ReadFields(f, ctx.node, *img, kImageFields);
    return true;
}

bool ReadRawImage(const ArchiveFields& f, ComponentReadContext& ctx, std::string* error) {
    auto* img = GetOrAddComponent<RawImage>(ctx.node);
    ReadFields(f, ctx.node, *img, kGraphicFields);
    if (f.Has("texture")) {
        img->m_Texture = TextureAt(ctx, f.Int("texture", -1));
        if (!img->m_Texture) {
            *error = "texture " + std::to_string(f.Int("texture", -1)) + " does not exist";
            return false;
        }
    }
    // Passing the present rectangle as the default keeps it when the key is absent; for a new
    // component that is the full texture, 0, 0, 1, 1.
    const Vec4 uv = f.Vector4("uvRect", Vec4(img->m_UvRect.x, img->m_UvRect.y, img->m_UvRect.width,
                                             img->m_UvRect.height));
    img->m_UvRect = {uv.x, uv.y, uv.z, uv.w};
    return true;
}

// The padding comes first, as four numbers; the rest is the group's table.
template <class Group, class Table>
ComponentReader LayoutGroupReader(const Table& table) {
    // The table is captured by value, so the reader stays usable after this function returns,
    // whatever the lifetime of the argument. The current padding serves as the default, so a
    // missing key changes nothing.
    return [table](const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
        auto* g = GetOrAddComponent<Group>(ctx.node);
        g->m_Padding = ReadPadding(f, g->m_Padding);
        ReadFields(f, ctx.node, *g, table);
        return true;
    };
}

bool ReadToggle(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* t = GetOrAddComponent<Toggle>(ctx.node);
    ReadFields(f, ctx.node, *t, kToggleFields);
    // The group is handed to the toggle as a path and not looked up here; a value that is not a
    // string leaves the group alone.
    if (f["group"].IsString()) t->SetGroupPath(f.String("group"));
    ReadFields(f, ctx.node, *t, FieldTable(NodeRef("graphic", &Toggle::m_Graphic)));
    return true;
}

bool ReadDropdown(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* d = GetOrAddComponent<Dropdown>(ctx.node);
    ReadFields(f, ctx.node, *d, kDropdownFields);
    ArchiveFields opts = f["options"];
    // An options array replaces the previous list completely, even when empty, while a missing one
    // keeps it. An entry is a string, used as its text, or an object with text and an optional
    // image.
    if (opts.IsArray()) {
        d->m_Options.clear();
        for (size_t i = 0; i < opts.Size(); ++i) {
            ArchiveFields o = opts.At(i);
            Dropdown::OptionData data;
            if (o.IsString()) {
                data.text = o.AsString();
            } else {
                data.text = o.String("text");
                // An image index that finds no texture leaves the option without a picture and
                // reading goes on, whereas ReadImage fails in that case.
                if (o.Has("image"))
                    if (auto tex = TextureAt(ctx, o.Int("image", -1)))
                        data.image = Sprite::FromTexture(tex);
            }
            d->m_Options.push_back(std::move(data));
        }
    }
    // Set after the list has been replaced, so the index refers to the new options. With no value
    // key the current value is passed again.
    d->SetInitialValue(f.Int("value", d->Value()));
    return true;
}

bool ReadUIPolyline(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* l = GetOrAddComponent<UIPolyline>(ctx.node);
    ReadFields(f, ctx.node, *l, kGraphicFields);
    if (f.Has("points")) l->m_Points = Vector2List(f, "points");
    ReadFields(f, ctx.node, *l, kUIPolylineFields);
    return true;
}

} // namespace

namespace {
// Readers passed to reg do more than apply one table; the others go through RegisterTableReader
// with the component type and its table.
void RegisterGuiComponentReadersOnce() {
    auto reg = [](std::string_view name, ComponentReader r) {
        ComponentReaders::Register(std::string(name), std::move(r));
    };
    RegisterTableReader<RectTransform>(kRectTransformFields);
    reg(Canvas::kTypeName, ReadCanvas);
    RegisterTableReader<CanvasScaler>(kCanvasScalerFields);
    RegisterTableReader<CanvasGroup>(kCanvasGroupFields);
    reg(Image::kTypeName, ReadImage);
    reg(RawImage::kTypeName, ReadRawImage);
    RegisterTableReader<Text>(kTextFields);
    RegisterTableReader<RectMask2D>(FieldTable(Enabled()));
    RegisterTableReader<Mask>(kMaskFields);
    RegisterTableReader<LayoutElement>(kLayoutElementFields);
    reg(HorizontalLayoutGroup::kTypeName, LayoutGroupReader<HorizontalLayoutGroup>(kHorVFields));
    reg(VerticalLayoutGroup::kTypeName, LayoutGroupReader<VerticalLayoutGroup>(kHorVFields));
    reg(GridLayoutGroup::kTypeName, LayoutGroupReader<GridLayoutGroup>(kGridLayoutGroupFields));
    RegisterTableReader<ContentSizeFitter>(kContentSizeFitterFields);
    RegisterTableReader<Selectable>(kSelectableFields);
    RegisterTableReader<Button>(kSelectableFields);
    reg(Toggle::kTypeName, ReadToggle);
    RegisterTableReader<ToggleGroup>(kToggleGroupFields);
    RegisterTableReader<Slider>(kSliderFields);
    RegisterTableReader<Scrollbar>(kScrollbarFields);
    RegisterTableReader<ScrollRect>(kScrollRectFields);
    reg(Dropdown::kTypeName, ReadDropdown);
    RegisterTableReader<InputField>(kInputFieldFields);
    reg(UIPolyline::kTypeName, ReadUIPolyline);
    RegisterTableReader<UIEventSystem>(kEventSystemFields);
    RegisterTableReader<UIEventTrigger>(FieldTable());
}
} // namespace

// Process-wide registries, filled once whoever asks first; every viewer reads them after.
void RegisterGuiComponentReaders() {
    // One caller runs the registration while others arriving at the same time wait for it to
    // finish; later calls return at once. If registration throws, the flag stays unset and the
    // next call tries again.
    static std::once_flag once;
    std::call_once(once, RegisterGuiComponentReadersOnce);
}

} // namespace orvex
