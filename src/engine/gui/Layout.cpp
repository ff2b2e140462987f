/*
 * Sizes and places GUI elements in two stages per axis. ForceRebuildLayoutImmediate completes the
 * horizontal axis before the vertical one; within an axis, elements first compute their inputs
 * from the leaves up, then controllers set sizes and positions from the root down. Horizontal and
 * vertical groups store totals in the first stage and read them back in the second, so placing
 * children without the first stage uses old totals. LayoutUtility asks a node's enabled layout
 * elements for minimum, preferred and flexible sizes, and those groups and ContentSizeFitter build
 * on the answers.
 */
#include <engine/gui/Layout.h>

#include <engine/scene/Node.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace orvex {

namespace {

// Layout elements of a node that are enabled (disabled components give no opinion).
template <class Fn>
float LayoutProperty(const RectTransform& rt, Fn get, float defaultValue) {
    // The highest priority wins, and among equal priorities the largest value: answers of 40 and
    // 60 at priority 0 and 50 at priority 1 give 50. The default is returned when no element
    // answers.
    float best = defaultValue;
    int bestPriority = std::numeric_limits<int>::min();
    for (auto& c : rt.GetNode()->Components()) {
        if (!c->IsEnabled()) continue;
        auto* e = dynamic_cast<ILayoutElement*>(c.get());
        if (!e) continue;
        const float v = get(*e);
        // A negative value means no opinion. Skipping it before the priority is compared lets a
        // lower-priority element answer instead.
        if (v < 0) continue;
        const int p = e->LayoutPriority();
        if (p > bestPriority) {
            best = v;
            bestPriority = p;
        } else if (p == bestPriority && v > best) {
            best = v;
        }
    }
    return best;
}

bool IgnoresLayout(const Node* n) {
    for (auto* e : n->GetComponents<LayoutElement>())
        if (e->IsEnabled() && e->m_IgnoreLayout) return true;
    return false;
}

// Depth-first over the active part of a subtree.
void Walk(Node* n, const std::function<void(Node*)>& pre, const std::function<void(Node*)>& post) {
    if (!n->ActiveInHierarchy() || n->IsDestroyed()) return;
    if (pre) pre(n);
    for (size_t i = 0; i < n->ChildCount(); ++i) Walk(n->Child(i), pre, post);
    if (post) post(n);
}

} // namespace

float LayoutUtility::GetMinSize(const RectTransform& rt, int axis) {
    return axis == 0 ? LayoutProperty(
                           rt, [](const ILayoutElement& e) { return e.MinWidth(); }, 0)
                     : LayoutProperty(
                           rt, [](const ILayoutElement& e) { return e.MinHeight(); }, 0);
}

float LayoutUtility::GetPreferredSize(const RectTransform& rt, int axis) {
    const float pref =
        axis == 0 ? LayoutProperty(
                        rt, [](const ILayoutElement& e) { return e.PreferredWidth(); }, 0)
                  : LayoutProperty(
                        rt, [](const ILayoutElement& e) { return e.PreferredHeight(); }, 0);
    // Keeps the preferred size at or above the minimum, which the groups rely on when they
    // interpolate between the two; a minimum of 50 with a preferred size of 30 gives 50.
    return std::max(GetMinSize(rt, axis), pref);
}

float LayoutUtility::GetFlexibleSize(const RectTransform& rt, int axis) {
    return axis == 0 ? LayoutProperty(
                           rt, [](const ILayoutElement& e) { return e.FlexibleWidth(); }, 0)
                     : LayoutProperty(
                           rt, [](const ILayoutElement& e) { return e.FlexibleHeight(); }, 0);
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* root) {
    if (!root || !root->GetNode()) return;
    Node* top = root->GetNode();
    // The axes cannot be merged: wrapped text measures its height at the current width, and an
    // unconstrained grid derives its row count from it. Calculating both axes before placing would
    // use the widths of the previous layout.
    for (int axis = 0; axis < 2; ++axis) {
        // Sizes bottom-up: children report before their groups read them.
        Walk(top, nullptr, [axis](Node* n) {
            for (auto& c : n->Components()) {
                if (!c->IsEnabled()) continue;
                if (auto* e = dynamic_cast<ILayoutElement*>(c.get()))
                    axis == 0 ? e->CalculateLayoutInputHorizontal()
                              : e->CalculateLayoutInputVertical();
            }
        });
        // Placement top-down: a node's own size first, then its children.
        Walk(
            top,
            [axis](Node* n) {
                // Self controllers run in the first pass and the others in the second, so a node's
                // own size is settled before a group on the same node reads it to place children.
                for (int pass = 0; pass < 2; ++pass) {
                    for (auto& c : n->Components()) {
                        if (!c->IsEnabled()) continue;
                        auto* ctl = dynamic_cast<ILayoutController*>(c.get());
                        if (!ctl || ctl->IsSelfController() != (pass == 0)) continue;
                        axis == 0 ? ctl->SetLayoutHorizontal() : ctl->SetLayoutVertical();
                    }
                }
            },
            nullptr);
    }
}

// ---- LayoutGroup ----

std::vector<RectTransform*> LayoutGroup::RectChildren() const {
    // The calculating and placing steps both use this list, so they agree on which children count.
    // A child left out takes no space and is not moved.
    std::vector<RectTransform*> out;
    Node* n = GetNode();
    for (size_t i = 0; i < n->ChildCount(); ++i) {
        Node* ch = n->Child(i);
        if (ch->IsDestroyed() || !ch->ActiveInHierarchy() || IgnoresLayout(ch)) continue;
        if (RectTransform* rt = RectTransform::Of(ch)) out.push_back(rt);
    }
    return out;
}

void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible,
                                        int axis) {
    m_TotalMin[axis] = totalMin;
    m_TotalPreferred[axis] = totalPreferred;
    m_TotalFlexible[axis] = totalFlexible;
}

float LayoutGroup::GetAlignmentOnAxis(int axis) const {
    // The nine alignments are counted row by row in a 3 by 3 grid: the remainder gives the column,
    // the quotient the row. Value 5 gives 1 horizontally, the right edge, and 0.5 vertically, the
    // middle.
    const int a = static_cast<int>(m_ChildAlignment);
    return axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
}

// Returns where content starts, measured from the left or top edge. With a width of 200, padding
// of 10 on both sides and content of 80, the surplus is 100, so centred content starts at 10 + 50
// = 60. Content that is too large makes the surplus negative, which moves a centred start back.
float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
    const float required =
        requiredSpaceWithoutPadding +
        static_cast<float>(axis == 0 ? m_Padding.Horizontal() : m_Padding.Vertical());
    const float available = Rt()->Size()[axis];
    const float surplus = available - required;
    return static_cast<float>(axis == 0 ? m_Padding.left : m_Padding.top) +
           surplus * GetAlignmentOnAxis(axis);
}

// Children are placed from the parent's upper-left corner: x to the right, y downwards.
void LayoutGroup::SetChildAlongAxis(RectTransform* child, int axis, float pos) const {
    const float size = child->Size()[axis];
    SetChildAlongAxis(child, axis, pos, size);
}

void LayoutGroup::SetChildAlongAxis(RectTransform* child, int axis, float pos, float size) const {
    child->SetInsetAndSizeFromParentEdge(
        axis == 0 ? RectTransform::Edge::Left : RectTransform::Edge::Top, pos, size);
}

// ---- Horizontal / vertical ----

void HorizontalOrVerticalLayoutGroup::GetChildSizes(RectTransform* child, int axis,
                                                    bool controlSize, bool forceExpand, float& min,
                                                    float& preferred, float& flexible) const {
    if (!controlSize) {
        min = child->Size()[axis];
        preferred = min;
        flexible = 0;
    } else {
        min = LayoutUtility::GetMinSize(*child, axis);
        preferred = LayoutUtility::GetPreferredSize(*child, axis);
        flexible = LayoutUtility::GetFlexibleSize(*child, axis);
    }
    if (forceExpand) flexible = std::max(flexible, 1.0f);
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
    const float padding =
        static_cast<float>(axis == 0 ? m_Padding.Horizontal() : m_Padding.Vertical());
    const bool controlSize = axis == 0 ? m_ChildControlWidth : m_ChildControlHeight;
    const bool forceExpand = axis == 0 ? m_ChildForceExpandWidth : m_ChildForceExpandHeight;
    float totalMin = padding, totalPreferred = padding, totalFlexible = 0;
    // True when this axis runs across the stacking direction, as axis 0 does for a vertical group
    // and axis 1 for a horizontal one. Across, the largest child decides; along, the children add
    // up.
    const bool alongOtherAxis = isVertical ^ (axis == 1);
    const auto children = RectChildren();
    for (RectTransform* child : children) {
        float min, preferred, flexible;
        GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
        if (alongOtherAxis) {
            totalMin = std::max(min + padding, totalMin);
            totalPreferred = std::max(preferred + padding, totalPreferred);
            totalFlexible = std::max(flexible, totalFlexible);
        } else {
            totalMin += min + m_Spacing;
            totalPreferred += preferred + m_Spacing;
            totalFlexible += flexible;
        }
    }
    // The loop adds one spacing per child, one more than there are gaps. Children of 30 and 50
    // with spacing 5 and padding 10 reach 100, and taking off the last 5 gives 95. An empty group
    // keeps its padding alone.
    if (!alongOtherAxis && !children.empty()) {
        totalMin -= m_Spacing;
        totalPreferred -= m_Spacing;
    }
    totalPreferred = std::max(totalMin, totalPreferred);
    SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
    const float size = Rt()->Size()[axis];
    const bool controlSize = axis == 0 ? m_ChildControlWidth : m_ChildControlHeight;
    const bool forceExpand = axis == 0 ? m_ChildForceExpandWidth : m_ChildForceExpandHeight;
    const float alignmentOnAxis = GetAlignmentOnAxis(axis);
    const bool alongOtherAxis = isVertical ^ (axis == 1);
    auto children = RectChildren();
    if (m_ReverseArrangement) std::reverse(children.begin(), children.end());
    if (alongOtherAxis) {
        const float innerSize =
            size - static_cast<float>(axis == 0 ? m_Padding.Horizontal() : m_Padding.Vertical());
        for (RectTransform* child : children) {
            float min, preferred, flexible;
            GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
            // The child gets the inner size, but no more than its preferred size unless it is
            // flexible. With 180 inside, a minimum of 20 and a preferred size of 100 it gets 100,
            // or the full 180 when flexible.
            const float required = std::clamp(innerSize, min, flexible > 0 ? size : preferred);
            const float start = GetStartOffset(axis, required);
            if (controlSize) {
                SetChildAlongAxis(child, axis, start, required);
            } else {
                const float offsetInCell = (required - child->Size()[axis]) * alignmentOnAxis;
                SetChildAlongAxis(child, axis, start + offsetInCell);
            }
        }
        return;
    }
    float pos = static_cast<float>(axis == 0 ? m_Padding.left : m_Padding.top);
    float itemFlexibleMultiplier = 0;
    const float surplus = size - m_TotalPreferred[axis];
    // Room beyond the preferred total goes to flexible children by weight or, if there are none,
    // shifts the whole block by the alignment. Padding is taken off because GetStartOffset adds it
    // again. A surplus of 60 over weights 1 and 2 adds 20 and 40.
    if (surplus > 0) {
        if (m_TotalFlexible[axis] == 0)
            pos = GetStartOffset(axis, m_TotalPreferred[axis] -
                                           static_cast<float>(axis == 0 ? m_Padding.Horizontal()
                                                                        : m_Padding.Vertical()));
        else itemFlexibleMultiplier = surplus / m_TotalFlexible[axis];
    }
    // Tells how far the group lies between its minimum and preferred totals: 150 between 100 and
    // 200 gives 0.5, so a child with minimum 20 and preferred 60 gets 40. Below the minimum total
    // it is 0 and children keep their minimum. The test avoids dividing by zero.
    float minMaxLerp = 0;
    if (m_TotalMin[axis] != m_TotalPreferred[axis])
        minMaxLerp = std::clamp(
            (size - m_TotalMin[axis]) / (m_TotalPreferred[axis] - m_TotalMin[axis]), 0.0f, 1.0f);
    for (RectTransform* child : children) {
        float min, preferred, flexible;
        GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
        const float childSize =
            min + (preferred - min) * minMaxLerp + flexible * itemFlexibleMultiplier;
        if (controlSize) {
            SetChildAlongAxis(child, axis, pos, childSize);
        } else {
            const float offsetInCell = (childSize - child->Size()[axis]) * alignmentOnAxis;
            SetChildAlongAxis(child, axis, pos + offsetInCell);
        }
        pos += childSize + m_Spacing;
    }
}

// ---- Grid ----

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
    const int count = static_cast<int>(RectChildren().size());
    int minColumns = 0, preferredColumns = 0;
    if (m_Constraint == Constraint::FixedColumnCount) {
        minColumns = preferredColumns = m_ConstraintCount;
    } else if (m_Constraint == Constraint::FixedRowCount) {
        // Enough columns to hold the children in the fixed rows: 7 in 3 rows need 3. Subtracting
        // 0.001 before rounding up keeps a quotient that lands a hair above a whole number from
        // adding a column.
        minColumns = preferredColumns = static_cast<int>(
            std::ceil(count / static_cast<float>(std::max(1, m_ConstraintCount)) - 0.001f));
    } else {
        minColumns = 1;
        preferredColumns = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
    }
    const float pad = static_cast<float>(m_Padding.Horizontal());
    // The last cell has no gap after it: 3 cells of 100 with spacing 10 and padding 20 make 340.
    // The flexible total is -1, a negative value of the kind LayoutProperty passes over.
    SetLayoutInputForAxis(pad + (m_CellSize.x + m_Spacing.x) * minColumns - m_Spacing.x,
                          pad + (m_CellSize.x + m_Spacing.x) * preferredColumns - m_Spacing.x, -1,
                          0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
    const int count = static_cast<int>(RectChildren().size());
    int minRows = 0;
    if (m_Constraint == Constraint::FixedColumnCount) {
        minRows = static_cast<int>(
            std::ceil(count / static_cast<float>(std::max(1, m_ConstraintCount)) - 0.001f));
    } else if (m_Constraint == Constraint::FixedRowCount) {
        minRows = m_ConstraintCount;
    } else {
        // Uses the width set in the horizontal pass. A width of 340 with padding 20, cells of 100
        // and spacing 10 holds (340 - 20 + 10) / 110 = 3 columns, so 7 children need 3 rows; the
        // 0.001 keeps an exact fit from rounding down to 2.
        const float width = Rt()->Size().x;
        const int cellCountX = std::max(
            1, static_cast<int>(std::floor((width - m_Padding.Horizontal() + m_Spacing.x + 0.001f) /
                                           (m_CellSize.x + m_Spacing.x))));
        minRows = static_cast<int>(std::ceil(count / static_cast<float>(cellCountX)));
    }
    const float minSpace = static_cast<float>(m_Padding.Vertical()) +
                           (m_CellSize.y + m_Spacing.y) * minRows - m_Spacing.y;
    SetLayoutInputForAxis(minSpace, minSpace, -1, 1);
}

void GridLayoutGroup::SetCellsAlongAxis(int axis) {
    const auto children = RectChildren();
    // Sizes on the horizontal pass, positions on the vertical one (when both sizes are known).
    if (axis == 0) {
        // Sized on this pass so that children already have their cell width when the vertical
        // inputs are calculated, for example for text that wraps.
        for (RectTransform* child : children) {
            child->SetAnchors(Vec2(0, 1), Vec2(0, 1));
            child->SetSizeDelta(m_CellSize);
        }
        return;
    }
    const Vec2 size = Rt()->Size();
    const int count = static_cast<int>(children.size());
    int cellCountX = 1, cellCountY = 1;
    if (m_Constraint == Constraint::FixedColumnCount) {
        cellCountX = m_ConstraintCount;
        if (count > cellCountX) cellCountY = count / cellCountX + (count % cellCountX > 0 ? 1 : 0);
    } else if (m_Constraint == Constraint::FixedRowCount) {
        cellCountY = m_ConstraintCount;
        if (count > cellCountY) cellCountX = count / cellCountY + (count % cellCountY > 0 ? 1 : 0);
    } else {
        cellCountX =
            m_CellSize.x + m_Spacing.x <= 0
                ? std::numeric_limits<int>::max()
                : std::max(1, static_cast<int>(std::floor(
                                  (size.x - m_Padding.Horizontal() + m_Spacing.x + 0.001f) /
                                  (m_CellSize.x + m_Spacing.x))));
        cellCountY = m_CellSize.y + m_Spacing.y <= 0
                         ? std::numeric_limits<int>::max()
                         : std::max(1, static_cast<int>(std::floor(
                                           (size.y - m_Padding.Vertical() + m_Spacing.y + 0.001f) /
                                           (m_CellSize.y + m_Spacing.y))));
    }
    cellCountX = std::max(1, cellCountX);
    cellCountY = std::max(1, cellCountY);
    const int cornerX = static_cast<int>(m_StartCorner) % 2;
    const int cornerY = static_cast<int>(m_StartCorner) / 2;
    int cellsPerMainAxis, actualCellCountX, actualCellCountY;
    if (m_StartAxis == Axis::Horizontal) {
        // Indices step by the full number of cells per line, while the actual counts shrink to the
        // cells in use, so alignment works on the occupied block: 2 children in 5 columns give 2
        // columns and (2 + 5 - 1) / 5 = 1 row.
        cellsPerMainAxis = cellCountX;
        actualCellCountX = std::clamp(cellCountX, 1, std::max(1, count));
        actualCellCountY =
            std::clamp(cellCountY, 1, (count + cellsPerMainAxis - 1) / cellsPerMainAxis);
    } else {
        cellsPerMainAxis = cellCountY;
        actualCellCountY = std::clamp(cellCountY, 1, std::max(1, count));
        actualCellCountX =
            std::clamp(cellCountX, 1, (count + cellsPerMainAxis - 1) / cellsPerMainAxis);
    }
    const Vec2 required(actualCellCountX * m_CellSize.x + (actualCellCountX - 1) * m_Spacing.x,
                        actualCellCountY * m_CellSize.y + (actualCellCountY - 1) * m_Spacing.y);
    const Vec2 start(GetStartOffset(0, required.x), GetStartOffset(1, required.y));
    for (int i = 0; i < count; ++i) {
        int px, py;
        // Index 5 with 3 cells per line lands in column 2, row 1 when rows fill first, and in
        // column 1, row 2 when columns do.
        if (m_StartAxis == Axis::Horizontal) {
            px = i % cellsPerMainAxis;
            py = i / cellsPerMainAxis;
        } else {
            px = i / cellsPerMainAxis;
            py = i % cellsPerMainAxis;
        }
        // Mirrors the column within the used columns, so with 3 of them column 0 becomes 2 and a
        // short last row starts from the right.
        if (cornerX == 1) px = actualCellCountX - 1 - px;
        if (cornerY == 1) py = actualCellCountY - 1 - py;
        SetChildAlongAxis(children[i], 0, start.x + (m_CellSize.x + m_Spacing.x) * px,
                          m_CellSize.x);
        SetChildAlongAxis(children[i], 1, start.y + (m_CellSize.y + m_Spacing.y) * py,
                          m_CellSize.y);
    }
}

// ---- ContentSizeFitter ----

void ContentSizeFitter::Fit(int axis) {
    // The size comes from the layout elements on this same node, for instance a group or a text,
    // whose inputs the rebuild has calculated before controllers run. An unconstrained axis keeps
    // its size.
    const FitMode mode = axis == 0 ? m_HorizontalFit : m_VerticalFit;
    if (mode == FitMode::Unconstrained) return;
    RectTransform* rt = RectTransform::Of(GetNode());
    if (!rt) return;
    const float size = mode == FitMode::MinSize ? LayoutUtility::GetMinSize(*rt, axis)
                                                : LayoutUtility::GetPreferredSize(*rt, axis);
    rt->SetSizeWithCurrentAnchors(
        axis == 0 ? RectTransform::Axis::Horizontal : RectTransform::Axis::Vertical, size);
}

} // namespace orvex
