// The one operation that shows a position of the heat: the slider's step
// draws the field, renews the field number and computes the field's frame
// time by the chosen timing method; and the slider's digit keys.
#include "Frm_kanot_2.h"

#include "Dialogs.h"
#include "Form_Auto_detect.h"
#include "Module_dependant.h"
#include "Module_lane_overlay.h"
#include "Module_lane_results.h"
#include "Module_qfn_Globals.h"
#include "Module_trace.h"
#include "Services.h"
#include "VbColor.h"
#include "VbConvert.h"
#include "VbTrap.h"
#include "WinClock.h"
#include "cls_VideoFile_handler.h"

#include <cmath>

namespace {

constexpr uint32_t kBlueBox = 0x00FF0000;
constexpr uint32_t kDark_Grey = 0x00404040;

// Clears a flag on every way out, a trapped error included.
struct Clear_On_Exit {
    bool& flag;
    ~Clear_On_Exit() { flag = false; }
};

} // namespace

void Frm_kanot_2::Slider_play_Scroll() {
    vb::Trap("Slider_play_Scroll of Form frm_kanot_2", [this] {
        if (Slider_play.Value() == 0) {
            Slider_play.Value(1);
            Write_Event_Log("!!! Slider_play.value = 0" +
                            (Replay_File_Open() ? Replay_Video_File().File_name() : ""));
        }
        Slider_play.SmallChange(Ctrl_Is_Down() ? 4 : 1);
        if (Scroll_Busy || g_Capture_Running) return;
        if (!Replay_File_Open()) return;
        Scroll_Busy = true;
        // A step that failed never leaves later steps blocked.
        Clear_On_Exit done{Scroll_Busy};
        cls_VideoFile_handler& vf = Replay_Video_File();
        int32_t field = Slider_play.Value();
        vf.Draw_RGB_Field(field, Picture_large);
        if (!vf.Frame_Damage().empty()) Show_Damaged_Frame();
        if (item_display_sample_data.Checked() && vf.QF3_Compression_Quality() < 80) forms::Beep();
        Update_frm_label();
        Lbl_frameno.Refresh();
        Update_Frame_Time();
        Blit_Graphics();
        Send_Trace("*Slider_play_Scroll, field shown = ", field,
                   ", time shown = ", Lbl_elapsed_time.Caption());
        if (item_display_sample_data.Checked()) {
            auto t = [](int32_t ms) { return Display_Mill_Time(ms, false); };
            const int32_t field_mill = cls_VideoFile_handler::Clamped_Mill(
                win::Mill_Between(vf.RGB_startmill(), vf.QF3_Capture_mill()) +
                std::nearbyint(vf.QF3_Displayed_Field() == 2 ? vf.Second_Field_Offset() : 0));
            const std::string lines[] = {
                "Creation date = " + vf.Creation_date(),
                "Last capture = " + Display_Time_Of_Day_Hundredths(vb::CLng(vb::Val(vf.Last_Capture_time()))),
                "Quality = " + vb::CStr(vf.QF3_Compression_Quality()),
                "JPG size = " + vb::CStr(vf.QF3_JPEG_Size()),
                "Start HDMI events = " + vb::CStr(Start_Events),
                "Start local = " + Display_Time_Of_Day_Hundredths(vf.Start_local_Mill_Time(1)),
                "Start mill = " + vb::CStr(Start_Mill),
                "Start mill-D = " + t(Start_Mill),
                "Capture local = " + Display_Time_Of_Day_Hundredths(vf.QF3_Capture_local()),
                "Capture mill = " + vb::CStr(Capture_Mill),
                "Capture mill-D = " + t(Capture_Mill),
                "Elpsd mill = " + vb::CStr(Elapsed_Mill),
                "Elpsd mill frm = " + t(Elapsed_Mill),
                "Elpsd mill rounded = " + vb::CStr(Elapsed_Rounded_Mill),
                "Elpsd rnd frm = " + t(Elapsed_Rounded_Mill),
                "Rounding mill = " + vb::CStr(Rounding_Mill),
                "Capture HDMI events = " + vb::CStr(vf.Capture_HDMI_events()),
                "Elapsed HDMI events = " + vb::CStr(Elapsed_Events),
                "HDMI events mill = " + vb::CStr(Events_Mill),
                "HDMI events mill_d = " + t(Events_Mill),
                "HDMI events diff = " + vb::CStr(static_cast<int64_t>(Events_Mill) - Elapsed_Mill),
                "Elpsd mill frm/field = " + t(field_mill),
                "Capture delta = " + vb::CStr(vf.QF3_Capture_Delta()),
                "HD Frame  = " + vb::CStr(vf.QF3_Displayed_Frame()),
                "HD Field  = " + vb::CStr(vf.QF3_Displayed_Field()),
            };
            std::string text;
            for (const std::string& l : lines)
                text += (text.empty() ? "" : "\r\n") + l;
            Picture_large.FontName("Times");
            Picture_large.FontSize(16);
            Picture_large.ForeColor(vb::vbYellow);
            const double w = std::round(Picture_large.TextWidth(text));
            const double h = std::round(Picture_large.TextHeight(text));
            const double y = 0.01 * Picture_large.ScaleHeight();
            Picture_large.Line(0, y, w, y + h, kBlueBox, 2);
            Picture_large.CurrentX(0);
            Picture_large.CurrentY(y);
            Picture_large.Print(text);
        }
        P_Large_refresh();
        if (Zoom_On) DO_RGB_Zoom();
        if (Form_Auto_detect().Check_draw_HSL.Value() == 1) {
            Draw_Goal_HSL();
            Test_Pixel(Last_Mouse_X, Last_Mouse_Y);
        }
        if (item_auto_for_frame.Checked()) Test_Auto_Lanes();
    });
}

void Frm_kanot_2::Update_frm_label() {
    Lbl_frameno.Caption(vb::FormatNumber(Slider_play.Value(), "0000"));
}

void Frm_kanot_2::Show_Damaged_Frame() {
    Picture_large.Cls();
    Picture_large.Line(0, 0, Picture_large.ScaleWidth(), Picture_large.ScaleHeight(), kDark_Grey, 2);
    Picture_large.FontName("Times");
    Picture_large.FontSize(16);
    Picture_large.ForeColor(vb::vbYellow);
    Picture_large.CurrentX(0.05 * Picture_large.ScaleWidth());
    Picture_large.CurrentY(0.45 * Picture_large.ScaleHeight());
    Picture_large.Print("Damaged frame");
}

void Frm_kanot_2::Update_Frame_Time() {
    cls_VideoFile_handler& vf = Replay_Video_File();
    // A damaged frame has no time of its own: none is shown, none attached.
    Frame_Time_Valid = vf.File_open() && vf.Frame_Damage().empty();
    if (vf.File_open() && !Frame_Time_Valid) {
        Lbl_elapsed_time.Caption("damaged");
        Lbl_delta_time.Caption("---");
        return;
    }
    // Both methods name a frame of the heat's own grid, frames of the period
    // its camera ran at from the heat start (the computer's clock stamps the
    // records, the camera's crystal times them): by the events counted since
    // the start, or by the record's own time, snapped to the nearest frame
    // (halves to the even neighbour: 20 gives 0, 60 gives 80 on the 40 ms
    // grid). An interlaced heat's second field comes half a period later; a
    // progressive heat's two fields are the same moment. The field's time is
    // that moment rounded once to the hundredth: shown, attached, stored and
    // read back, it is the same hundredth.
    Start_Events = vf.Start_HDMI_events(1);
    Capture_Events = vf.Capture_HDMI_events();
    Elapsed_Events = win::Count_Between(Start_Events, Capture_Events);
    Events_Mill = vf.Field_Mill(Elapsed_Events, 1);
    Start_Mill = vf.RGB_startmill();
    Capture_Mill = vf.QF3_Capture_mill();
    Elapsed_Mill = win::Mill_Between(Start_Mill, Capture_Mill);
    const int64_t nearest = vf.Nearest_Frame(Elapsed_Mill);
    Elapsed_Rounded_Mill = vf.Field_Mill(nearest, 1);
    Rounding_Mill = Elapsed_Rounded_Mill - Elapsed_Mill;
    const int64_t frame = item_timing_framecount.Checked() ? Elapsed_Events : nearest;
    Frame_Clock_Mill = vf.Field_Mill(frame, vf.Field_To_Show());
    Frame_Mill = vf.Field_Time(frame, vf.Field_To_Show());
    Lbl_elapsed_time.Caption(Display_Mill_Time(Frame_Mill, false));
    const int64_t delta = static_cast<int64_t>(Frame_Mill) - Delta_Reference_Mill;
    Lbl_delta_time.Caption(
        delta >= 0 ? Display_Mill_Time(cls_VideoFile_handler::Clamped_Mill(static_cast<double>(delta)), false)
                   : "---");
}

void Frm_kanot_2::Slider_play_KeyDown(int32_t KeyCode, int32_t Shift) {
    // Ctrl and Alt are those that came with this key: a key handled late (the
    // window busy drawing a step) still does what the operator pressed, not
    // what the keyboard holds by then.
    const bool ctrl = (Shift & forms::vbCtrlMask) != 0;
    const bool alt = (Shift & forms::vbAltMask) != 0;
    vb::Trap("Slider_play_KeyDown of Form frm_kanot_2", [&] {
        // The arrow this key is about to make steps by its own Ctrl, not by
        // what was held at the step before.
        Slider_play.SmallChange(ctrl ? 4 : 1);
        int16_t digit = 0;
        if (KeyCode >= 49 && KeyCode <= 57)
            digit = static_cast<int16_t>(KeyCode - 48);
        else if (KeyCode >= 97 && KeyCode <= 105)
            digit = static_cast<int16_t>(KeyCode - 96);
        else
            return;
        if (alt || ctrl) {
            // Alt: lane d's own goal field; Ctrl: the goal field of place d.
            // Goal field 0 (no time there) shows the first field.
            const int32_t goal = Go_to_Goal_field(alt ? Lane_To_Place(digit) : digit);
            Go_to_Field(goal > 0 ? goal : 1);
            Slider_play_Scroll();
            Set_Focus();
        } else {
            int32_t code = 0;
            bool plus = false;
            Attach_Time(digit, code, plus);
        }
    });
}
