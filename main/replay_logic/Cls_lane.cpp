/*
 * Draws one lane's mark on a device context: a 25-pixel circle around the lane's point, coloured
 * by the lane's time, with the lane number centred inside and three dotted red strokes of a
 * 300-pixel guide line running left or right from it. Within tests a point against the same
 * square, and Clear_Rank clears the time, click time and field. Draw_lane stores the mark's box in
 * m_Left to m_Bottom and then reuses those fields as the guide line's ends, so after it returns
 * they hold the line, not the box.
 */
#include "Cls_lane.h"

#include "Module_lane_results.h"
#include "VbConvert.h"
#include "VbError.h"
#include "modAPIDraw.h"

#include <limits>
#include <string>

namespace {

constexpr float kHalf_Mark = 25.0f / 2; // the mark is a 25-pixel square
constexpr int32_t kMark_Size = 25;
constexpr int32_t kGuide_Length = 300;
// Font request values: the default character set, proof quality.
constexpr uint32_t kDefault_Charset = 1;
constexpr uint32_t kProof_Quality = 2;

int32_t add32(int32_t a, int64_t b) {
    // The sum is taken in 64 bits, so it cannot wrap before the range check.
    const int64_t r = a + b;
    if (r < std::numeric_limits<int32_t>::min() || r > std::numeric_limits<int32_t>::max())
        vb::Raise(vb::errOverflow);
    return static_cast<int32_t>(r);
}

// A mark edge: the centre less half the mark, rounded with ties to even.
int32_t edge(int32_t centre) {
    // Centre 100 gives 87.5, which rounds to 88, and centre 101 gives 88.5, which also rounds to
    // 88.
    return vb::CLng(static_cast<double>(centre) - kHalf_Mark);
}

} // namespace

void Cls_lane::Clear_Rank() {
    m_Time = 0;
    m_Click_time = 0;
    m_Field = 0;
}

bool Cls_lane::Within(float x, float y) const {
    const float cx = static_cast<float>(m_X);
    const float cy = static_cast<float>(m_Y);
    // A centre of 100 accepts x strictly between 87.5 and 112.5.
    return x > cx - kHalf_Mark && x < cx + kHalf_Mark && y > cy - kHalf_Mark && y < cy + kHalf_Mark;
}

void Cls_lane::Draw_lane(gdi::HDC dc, bool flip) {
    m_Left = edge(m_X);
    m_Top = edge(m_Y);
    m_Right = add32(m_Left, kMark_Size);
    m_Bottom = add32(m_Top, kMark_Size);
    const int32_t text_top = add32(m_Top, 2);

    gdi::COLORREF fill = gdi::RGB(255, 255, 255);
    gdi::COLORREF outline = gdi::RGB(0, 0, 0);
    // The checks run in order, so a time from Result_Disqualified up to Result_None first gets
    // blue and then red.
    if (m_Time == 0 || m_Time == Result_None) {
        // Left transparent for whatever is drawn on the overlay afterwards.
        gdi::SetBkMode(dc, gdi::TRANSPARENT);
        fill = gdi::RGB(200, 200, 200);
        outline = gdi::RGB(120, 120, 120);
        gdi::SetTextColor(dc, outline);
    }
    if (m_Time > 0 && m_Time < Result_None) {
        outline = gdi::RGB(0, 0, 255);
        gdi::SetTextColor(dc, outline);
    }
    if (m_Time >= Result_Disqualified && m_Time < Result_None) {
        outline = gdi::RGB(255, 0, 0);
        gdi::SetTextColor(dc, outline);
    }
    Ellipse_With_Pen_Brush(dc, {m_Left, m_Top}, {m_Right, m_Bottom}, static_cast<int32_t>(fill), 0, BS_SOLID,
                           gdi::PS_SOLID, 2, static_cast<int32_t>(outline));

    gdi::SetBkColor(dc, gdi::RGB(255, 255, 255));
    const std::string number = std::to_string(m_Lane_number);
    const bool one_digit = number.size() == 1;
    gdi::HFONT font = gdi::CreateFont(one_digit ? 18 : 14, one_digit ? 8 : 6, 0, 0, 600, false, false, false,
                                      kDefault_Charset, 0, 0, kProof_Quality, 0, "Arial");
    gdi::HGDIOBJ old_font = gdi::SelectObject(dc, font);
    // Centred on one line in the box (left, top + 2) to (right, bottom).
    int32_t cx = 0, cy = 0;
    gdi::GetTextExtentPoint32(dc, number, &cx, &cy);
    // For a box from 88 to 113 and text 8 wide, x is 88 + (25 − 8) / 2 = 96.
    gdi::TextOut(dc, m_Left + (m_Right - m_Left - cx) / 2, text_top + (m_Bottom - text_top - cy) / 2, number);
    // The previous font is put back before the created one is deleted.
    gdi::SelectObject(dc, old_font);
    gdi::DeleteObject(font);

    // The guide line runs from the mark's centre column along its lower edge.
    m_Right = vb::CLng(static_cast<double>(m_Right) - kHalf_Mark);
    m_Left = add32(m_Right, flip ? -kGuide_Length : kGuide_Length);
    m_Top = m_Bottom;
    Do_DrawDCLine_lane(dc);
    // After the stroke at the lower edge, −1 and then +2 draw strokes one pixel above and one
    // pixel below it.
    m_Top = add32(m_Top, -1);
    m_Bottom = add32(m_Bottom, -1);
    Do_DrawDCLine_lane(dc);
    m_Top = add32(m_Top, 2);
    m_Bottom = add32(m_Bottom, 2);
    Do_DrawDCLine_lane(dc);
}

void Cls_lane::Do_DrawDCLine_lane(gdi::HDC dc) {
    Line_With_Pen(dc, {m_Left, m_Top}, {m_Right, m_Bottom}, gdi::PS_DOT, 1,
                  static_cast<int32_t>(gdi::RGB(255, 0, 0)));
}
