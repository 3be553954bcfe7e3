/*
 * Runs the export window, which saves a range of replay fields as JPEG files. Clicking a point
 * label copies the connected window's current slider value into it. Export needs an open replay
 * file and both points. It asks for a folder, starting from the one remembered in the ini file,
 * then creates it. It shows and saves each field in turn and stops at the first failed save. The
 * window's position is stored on unload and restored on load.
 */
#include "Frm_export.h"

#include "Dialogs.h"
#include "FolderBrowser.h"
#include "Module_ini_file.h"
#include "Module_lane_results.h"
#include "Module_qfn_Globals.h"
#include "Module_windows.h"
#include "Program_Windows.h"
#include "Screen.h"
#include "Services.h"
#include "VbConvert.h"
#include "VbTrap.h"
#include "WinSystem.h"
#include "cls_VideoFile_handler.h"

#include <filesystem>

namespace {

// Where the operator last exported frames to.
constexpr const char* kFolder_Section = "Canoe";
constexpr const char* kFolder_Key = "frame_export_folder";

} // namespace

class Frm_export& Frm_export() {
    return forms::Instance<class Frm_export>();
}

std::string Export_Frame_Name(const std::string& heat, int32_t number) {
    // Example: heat "3" and number 42 give "Heat3_0042.jpg". The format pads to at least four
    // digits.
    return "Heat" + heat + "_" + vb::FormatNumber(number, "0000") + ".jpg";
}

Frm_export::Frm_export() : Form("Frm_export") {
    Lbl_inpoint.Click = [this] { Lbl_inpoint_Click(); };
    Lbl_outpoint.Click = [this] { Lbl_outpoint_Click(); };
    Cmd_export.Click = [this] { Cmd_export_Click(); };
}

void Frm_export::Design() {
    Caption("Export");
    Move(0, 0, 3600, 2000);
    Label1.Caption("Inpoint");
    Label1.Move(120, 120, 1200, 300);
    Lbl_inpoint.Caption("");
    Lbl_inpoint.BackColor(0xFFFFFF);
    Lbl_inpoint.ToolTipText("Click: the field shown becomes the in point");
    Lbl_inpoint.Move(1440, 120, 1800, 300);
    Label2.Caption("Outpoint");
    Label2.Move(120, 540, 1200, 300);
    Lbl_outpoint.Caption("");
    Lbl_outpoint.BackColor(0xFFFFFF);
    Lbl_outpoint.ToolTipText("Click: the field shown becomes the out point");
    Lbl_outpoint.Move(1440, 540, 1800, 300);
    Cmd_export.Caption("Export");
    Cmd_export.Move(1440, 1000, 1800, 420);
}

void Frm_export::Form_Load() {
    Move_To_Stored_Pos(*this);
}

void Frm_export::Form_QueryUnload(int32_t& Cancel, int32_t UnloadMode) {
    (void)Cancel, (void)UnloadMode;
    // The position is stored whatever the unload mode, and the unload is never cancelled.
    Store_Left_Top(*this);
}

void Frm_export::Form_MouseMove(int32_t Button, int32_t Shift, float X, float Y) {
    (void)Button, (void)Shift, (void)X, (void)Y;
    forms::Screen_MousePointer(forms::vbDefault);
}

void Frm_export::take_point(forms::Label& label) {
    // The label holds the slider value as text, and focus goes back to the connected window
    // afterwards.
    label.Caption(vb::CStr(Call_Connected(Connected.Slider_Value)));
    Call_Connected(Connected.Set_Focus);
}

void Frm_export::Lbl_inpoint_Click() {
    take_point(Lbl_inpoint);
}

void Frm_export::Lbl_outpoint_Click() {
    take_point(Lbl_outpoint);
}

void Frm_export::Cmd_export_Click() {
    vb::Trap("Cmd_export_Click of Form Frm_export", [this] {
        if (!Replay_File_Open()) return;
        const std::string heat = Heat_number_from_Filename(Replay_Video_File().File_name());
        // A missing point gets a beep and nothing else.
        if (Lbl_inpoint.Caption().empty() || Lbl_outpoint.Caption().empty()) {
            forms::Beep();
            return;
        }
        const int32_t in = vb::CLng(Lbl_inpoint.Caption());
        const int32_t out = vb::CLng(Lbl_outpoint.Caption());
        // A reversed range returns silently. Equal points export exactly one frame.
        if (in > out) return;

        std::string remembered = Read_Ini(kFolder_Section, kFolder_Key, g_Ini_File_Path, "");
        // A stored "N/A" counts as no folder, so the browser opens without a preset.
        if (remembered == "N/A") remembered.clear();
        const std::string folder = forms::Browse_For_Folder(hWnd(), "Export frames to folder", remembered);
        if (folder.empty()) return;
        // The choice is remembered before the folder is created, so it is kept even if creation
        // fails.
        Write_Ini(kFolder_Section, kFolder_Key, folder, g_Ini_File_Path);
        std::error_code ec;
        // Errors go to ec instead of throwing. Whether a directory exists afterwards decides the
        // outcome.
        std::filesystem::create_directories(folder, ec);
        if (!std::filesystem::is_directory(folder, ec)) {
            forms::MsgBox("Can't create the folder " + folder, forms::vbOKOnly);
            return;
        }

        int32_t written = 0;
        // The range is inclusive: points 10 and 12 write three files, numbered 0010 to 0012.
        for (int32_t number = in; number <= out; ++number) {
            const std::string path = folder + win::kPathSep + Export_Frame_Name(heat, number);
            // Save_Jpeg receives only the path, so each field is put on show before it is saved.
            Call_Connected(Connected.Show_Field, number);
            // On a failed save the message counts the frames already written. Those files stay in
            // the folder.
            if (!Call_Connected(Connected.Save_Jpeg, path)) {
                forms::MsgBox("Could not write " + path + "\n" + vb::CStr(written) + " frames exported.",
                              forms::vbOKOnly);
                return;
            }
            ++written;
        }
        forms::MsgBox(vb::CStr(written) + " frames exported to " + folder, forms::vbOKOnly);
    });
}
