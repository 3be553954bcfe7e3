/*
 * Runs the replay window's own part of its life cycle. The constructor binds each control and menu
 * event to a member procedure. Design sets the fixed layout: the large picture on the left and one
 * column of frames, labels, check boxes and the logo beside it. Form_Load sets up the program
 * state, the settings file, the print margins, the frame bitmaps and the labels, then opens any
 * heat named on the command line. Form_Resize scales the picture to the client height and keeps
 * the results panel docked to the right, and Form_QueryUnload closes the file and stores the
 * window's position.
 */
#include "Frm_kanot_2.h"

#include "Cls_memory_status.h"
#include "Dialogs.h"
#include "Form_Auto_detect.h"
#include "Form_LCS_preview.h"
#include "Gdi.h"
#include "KeyState.h"
#include "Module_canoe.h"
#include "Module_dependant.h"
#include "Module_ini_file.h"
#include "Module_lane_overlay.h"
#include "Module_lane_results.h"
#include "Module_print.h"
#include "Module_qfn_Globals.h"
#include "Module_trace.h"
#include "Module_windows.h"
#include "QFN_error_form.h"
#include "Screen.h"
#include "Services.h"
#include "VbColor.h"
#include "VbConvert.h"
#include "VbError.h"
#include "VbTrap.h"
#include "WinClock.h"
#include "cDIBSection.h"
#include "cls_VideoFile_handler.h"

#include <fstream>

namespace {

// Form_Load makes this the overlay key colour, so overlay pixels of this grey let the frame
// beneath show through.
constexpr uint32_t kGrey = 0x00808080; // RGB(128, 128, 128)

} // namespace

// The elaborated "class" is needed because this function has the same name as the class and hides
// it; every caller gets the one instance that forms::Instance holds.
class Frm_kanot_2& Frm_kanot_2() {
    return forms::Instance<class Frm_kanot_2>();
}

// Binds events only; the events of the large picture, check boxes, play and timing, and the other
// menu commands, are bound by the two calls at the end.
Frm_kanot_2::Frm_kanot_2() : Form("Frm_kanot_2") {
    // Four recent-file items with indexes 0 to 3 and the caption "-" until Update_Recent_Files
    // fills them; i is captured by value so each item passes its own index.
    for (int32_t i = 0; i < 4; ++i) {
        item_Open_Newest.Add(i, &item_Open_Newest_Root, std::string("-")).Click = [this, i] {
            item_Open_Newest_Click(i);
        };
    }
    // Index 0 is "1/1", 1 is "1/1,5" and 2 is "1/2"; Item_extension_Click gets that index, and
    // Design checks index 0 at start.
    const char* stretches[] = {"1/1", "1/1,5", "1/2"};
    for (int32_t i = 0; i < 3; ++i) {
        Item_extension.Add(i, &Menu_x_extension, std::string(stretches[i])).Click = [this, i] {
            Item_extension_Click(i);
        };
    }
    menu_form.Click = [this] { menu_form_Click(); };
    item_open.Click = [this] { item_open_Click(); };
    item_open_last.Click = [this] { item_open_last_Click(); };
    item_ange_match.Click = [this] { Enter_Event_name(); };
    Slider_play.Scroll = [this] { Slider_play_Scroll(); };
    Slider_play.KeyDown = [this](int32_t& key, int32_t shift) { Slider_play_KeyDown(key, shift); };
    Lbl_delta_time.Click = [this] { Lbl_delta_time_Click(); };
    item_set_time.Click = [this] { item_set_time_Click(); };
    item_set_time_plus.Click = [this] { item_set_time_plus_Click(); };
    item_set_disq.Click = [this] { item_set_disq_Click(); };
    item_set_did_not_start.Click = [this] { item_set_did_not_start_Click(); };
    item_set_did_not_finish.Click = [this] { item_set_did_not_finish_Click(); };
    item_clear_lane.Click = [this] { item_clear_lane_Click(); };
    Pict_lane_result.MouseDown = [this](int32_t b, int32_t s, float x, float y) {
        Pict_lane_result_MouseDown(b, s, x, y);
    };
    item_set_event.Click = [this] { item_set_event_Click(); };
    item_set_event_name.Click = [this] { item_set_event_name_Click(); };
    item_set_heat_id.Click = [this] { item_set_heat_id_Click(); };
    item_set_lanenums.Click = [this] { item_set_lanenums_Click(); };
    // A click on the root refills its four items from the newest files.
    item_Open_Newest_Root.Click = [this] { Update_Recent_Files(); };
    item_dock_results.Click = [this] { item_dock_results_Click(); };
    item_test_copy.Click = [this] { File_Copy(); };
    item_fullscreen.Click = [this] { item_fullscreen_Click(); };
    menu_help.Click = [this] { menu_help_Click(); };
    // Exit ends the program through its exit procedure, as main expects, not by closing this
    // window.
    item_exit.Click = [] { Tidewick_exit(); };
    Timer_keyb_event.OnTimer = [this] { Timer_keyb_event_Timer(); };
    frm_File_data.MouseMove = [this](int32_t b, int32_t s, float x, float y) {
        frm_File_data_MouseMove(b, s, x, y);
    };
    Frm_Options.MouseMove = [this](int32_t b, int32_t s, float x, float y) {
        Frm_Options_MouseMove(b, s, x, y);
    };
    // The play panel keeps the arrow over it.
    Frm_play.MouseMove = [](int32_t, int32_t, float, float) { forms::Screen_MousePointer(forms::vbArrow); };
    Connect_Picture_Play_Timing();
    Wire_Menu_Commands();
}

void Frm_kanot_2::Design() {
    ScaleMode(forms::vbPixels);
    Caption("Tidewick Video Replay ");
    Move(0, 0, 12000, 13500);

    Picture_large.ScaleMode(forms::vbPixels);
    Picture_large.Move(0, 0, 404, 804);
    Pict_lane_result.ScaleMode(forms::vbPixels);
    Pict_lane_result.Move(4, 4, 160, 20);
    Pict_heat_time.ScaleMode(forms::vbPixels);
    Pict_heat_time.Visible(false);

    // Everything beside the picture sits in one column, which Arrange_Frames
    // moves as the picture grows; inside a frame positions are in twips.
    Frame_Controls.Move(414, 0, 300, 560);
    // The frames stack with 120 between them: Play at 120 and 2100 high ends at 2220, so File data
    // starts at 2340; that ends at 4040, so Options starts at 4160.
    const struct {
        forms::Frame* frame;
        const char* caption;
        double top, height;
    } panels[] = {{&Frm_play, "Play", 120, 2100},
                  {&frm_File_data, "File data", 2340, 1700},
                  {&Frm_Options, "Options", 4160, 2300}};
    for (const auto& p : panels) {
        p.frame->Container(Frame_Controls);
        p.frame->Caption(p.caption);
        p.frame->Move(120, p.top, 4260, p.height);
    }
    Slider_play.Container(Frm_play);
    Slider_play.Move(20, 300, 4220, 350);
    Cmd_play.Container(Frm_play);
    Cmd_play.Caption("Play");
    Cmd_play.Move(120, 780, 1100, 400);
    // Positions are inside each label's own frame; every label is 285 high.
    const struct {
        forms::Label* label;
        forms::Frame* frame;
        double left, top, width;
    } labels[] = {{&Lbl_frameno, &Frm_play, 1340, 840, 2800},
                  {&Lbl_elapsed_time, &Frm_play, 120, 1380, 2000},
                  {&Lbl_delta_time, &Frm_play, 2200, 1380, 1940},
                  {&Label_heatID, &frm_File_data, 120, 300, 4020},
                  {&Label_start_time, &frm_File_data, 120, 640, 4020},
                  {&Lbl_Frame_size, &frm_File_data, 120, 980, 4020},
                  {&Lbl_filesize, &frm_File_data, 120, 1320, 4020}};
    for (const auto& l : labels) {
        l.label->Container(*l.frame);
        l.label->Move(l.left, l.top, l.width, 285);
    }
    // The first box is 500 high because Form_Load gives it a two-line caption; each box then
    // starts 60 below the one before: 300 + 500 + 60 = 860.
    const struct {
        forms::CheckBox* box;
        const char* caption;
        double top, height;
    } boxes[] = {{&Chk_Show_lanemarks, "Show lane markers", 300, 500},
                 {&Chk_Flip_Lanemarks, "Flip lane numbers", 860, 400},
                 {&Chk_Show_Goalline, "Show goal line", 1320, 400},
                 {&Chk_invert_goalline, "Invert goal line", 1780, 400}};
    for (const auto& b : boxes) {
        b.box->Container(Frm_Options);
        b.box->Caption(b.caption);
        b.box->Move(120, b.top, 4020, b.height);
    }
    // The logo starts just under the Options frame, which ends at 4160 + 2300 = 4460... in the
    // column the logo sits at 6465, below all three frames.
    Picture_logo.Container(Frame_Controls);
    Picture_logo.Move(120, 6465, 4260, 1500);
    // The intro's source picture, wide enough for the name at 128 points.
    Picture_intro_2.Move(0, 0, 900, 360);
    Picture_intro_2.Visible(false);
    Picture_intro.Visible(false);

    // Index 0 is the 1/1 stretch, which matches X_Stretch 0 being counted as 1 in Form_Resize.
    Item_extension(0).Checked(true);
    const struct {
        forms::Menu* item;
        const char* keys;
    } shortcuts[] = {{&item_open, "Ctrl+O"}, {&item_open_last, "Ctrl+L"}, {&item_close, "Ctrl+F4"},
                     {&item_Zoom, "Ctrl+Z"}, {&item_play, "Ctrl+P"},      {&item_video_capture, "Ctrl+K"},
                     {&item_exit, "Ctrl+X"}, {&item_about, "Ctrl+A"}};
    for (const auto& s : shortcuts)
        s.item->Shortcut(s.keys);
    // Runs Timer_keyb_event_Timer once a minute (60000 ms); QueryUnload disables it.
    Timer_keyb_event.Interval(60000);
    Timer_keyb_event.Enabled(true);
}

void Frm_kanot_2::Form_Load() {
    // Any run-time error inside the lambda goes to the trap under this name, so a raise below ends
    // the load at that step.
    vb::Trap("Form_Load of Form frm_kanot_2", [this] {
        Send_Trace("Frm_kanot2 Form_Load start");
        // Compiled builds hide Extras; an Alt-click on the Form menu (menu_form_Click) can reveal
        // it again.
        if (g_Compiled) menu_Extras.Visible(false);
        if (g_Program_Title.empty()) Tidewick_Initialization();

        item_dock_results.Checked(
            String_to_Bool(Read_Ini("settings", "resultsdocked", g_Ini_File_Path, "true")));
        // The 400 by 800 display size and the rotated flag must be set before Set_Picture_Size and
        // Arrange_Layout read them; Arrange_Layout takes the flag by reference.
        g_Display_Width = 400;
        g_Display_Height = 800;
        // The results panel starts docked, whatever the setting says.
        item_dock_results.Checked(true);

        Rotated_Field = true;
        Set_Picture_Size();
        Arrange_Layout(Rotated_Field);

        g_Load_Time_Mill = win::timeGetTime();
        Send_Trace("*Frm_Kanot, Form_load_2 start *");
        const auto& app = forms::App();
        Send_Trace(vb::CStr(app.Major) + "." + vb::CStr(app.Minor) + "." + vb::CStr(app.Revision));
        // With the program already exiting, the rest of the load is skipped.
        if (g_Exiting) {
            Send_Trace("*Frm_Kanot_2, Form_load start ending = true");
            return;
        }

        Update_Form_Caption();
        item_video_capture.Visible(true);

        Send_Trace("*before Check_Printer");
        ::Check_Printer();
        Send_Trace("*after Check_Printer");
        Send_Trace("*after Printers_Num");

        Tidewick_Initialization();
        menu_Result.Visible(false);

        // Margins as fractions of the page: with a width of 12000, left is 600 and right is 11400.
        g_Print_Left = 0.05f * static_cast<float>(g_Page_Width);
        g_Print_Top = 0.02f * static_cast<float>(g_Page_Height);
        g_Print_Right = 0.95f * static_cast<float>(g_Page_Width);
        g_Print_Bottom = 0.95f * static_cast<float>(g_Page_Height);
        Send_Trace("*before Load Form_LCS_preview");
        Form_LCS_preview().Load();
        Send_Trace("*after Load Form_LCS_preview");

        QFN_error_form().QFN_Error_Initialize();

        // Without the settings file the operator chooses: No ends the process, Yes creates it
        // empty.
        if (FileExists(g_Ini_File_Path)) {
            Send_Trace("INI file found");
        } else {
            Send_Trace("INI file not found");
            if (forms::MsgBox("INI file not found! Create? (No exits program)", forms::vbYesNo) ==
                forms::vbNo) {
                forms::End_Process(0);
                return;
            }
            // Opening in append mode creates the file without cutting an existing one; failing to
            // open raises the path/file error into the trap.
            std::ofstream created(g_Ini_File_Path, std::ios::binary | std::ios::app);
            if (!created) vb::Raise(vb::errPathFileAccess, "Path/File access error");
        }

        // Puts the window at the top-left corner while keeping its current size.
        Move(0, 0, Width(), Height());

        g_Perf_Frequency = win::QueryPerformanceFrequency();
        g_Perf_Count = win::QueryPerformanceCounter();

        // One bitmap for the upright frame and one with the sides swapped for the rotated frame.
        g_Frame_DIB = std::make_shared<cDIBSection>();
        g_Frame_DIB->Create(720, 568);
        g_Frame_DIB_Rotated = std::make_shared<cDIBSection>();
        g_Frame_DIB_Rotated->Create(568, 720);
        // The memory-status object is made only the first time, so loading again keeps the same
        // one.
        if (!g_Memory_Status) g_Memory_Status = std::make_shared<Cls_memory_status>();
        g_Memory_Status->get_phys();
        g_Overlay_Key_Colour = kGrey;
        Overlay_Changed = true;

        // A second copy of the program tells the operator and ends before the rest of the load.
        if (forms::App().PrevInstance()) {
            forms::MsgBox("An instance of this program already running...", forms::vbOKOnly);
            forms::End_Process(0);
            return;
        }

        // A sample clock text sizes the heat-time picture: its width fits the text, and its height
        // is 85 % of the text height.
        const std::string clock_text = "-11.22.33";
        Pict_heat_time.Width(Pict_heat_time.TextWidth(clock_text));
        Pict_heat_time.Height(0.85 * Pict_heat_time.TextHeight(clock_text));

        Get_stored_length();
        const int32_t live_goal[4] = {100, 100, 505, 100};
        std::copy(live_goal, live_goal + 4, g_Live_Goal_Points);

        ::Load_Event_name();
        ::Load_Lanes_and_Goalline();
        Update_Form_Caption();

        menu_debug.Visible(!g_Compiled);
        Send_Trace("*Calling Arrange_Frames");

        // Compiled builds give, for example, "<version>.EXE cd: <compile date>"; others give
        // "<version> IDE".
        g_Program_Version_Text =
            g_Program_Version +
            (g_Compiled ? std::string(".EXE") + " cd: " + kCompile_Date : std::string(" IDE"));

        menu_specials.Visible(!g_Compiled);

        ::Make_Print_Footer();
        Load_logo();

        Check_Screen_Height();
        Clear_Picture(Picture_large);

        // The window is closed through "Exit", never through its close box.
        Remove_Close_Menu(hWnd());

        // The command line is the arguments that main joined with spaces; when it is not empty,
        // Start_Association opens the file it names.
        Send_Trace("Command_dollar = " + forms::App().CommandLine);
        Command_Line_Field = forms::App().CommandLine;
        if (!Command_Line_Field.empty()) Start_Association();

        g_Last_Captured_File = Read_Ini("Canoe", "last_captured_file", g_Ini_File_Path, "");

        // Frm_play lies in a frame, so its width is in twips as the slider's.
        Slider_play.Move(20, Slider_play.Top(), Frm_play.Width() - 40, 350);

        // The newline splits the caption over two lines, which is why Design made this box taller.
        Chk_Show_lanemarks.Caption("Show lane\nmarkers");
        // A heat opened from the command line above keeps its labels.
        if (!Replay_File_Open()) {
            Lbl_Frame_size.Caption("");
            Label_heatID.Caption("");
        }
        Send_Trace("*Frm_kanot, Frm_load end");
    });
}

// Goes through Call_Connected, so an unwired Panel raises the error that the header describes;
// otherwise it is the address of the results window.
forms::Form* Frm_kanot_2::results_panel() {
    return &Call_Connected(Results_Window.Panel);
}

void Frm_kanot_2::Form_Resize() {
    vb::Trap("form_resize of Form Frm_kanot_2", [this] {
        // Code that resizes the window sets this flag so that the next resize event is skipped
        // once; the flag is cleared here.
        if (Resize_By_Code) {
            Resize_By_Code = false;
            return;
        }
        forms::Form* panel = results_panel();
        const int32_t state = WindowState();
        // When the window is minimized, the panel is hidden and a hidden taskbar is shown again.
        if (state == forms::vbMinimized) {
            if (panel && panel->Visible()) panel->Hide();
            if (g_Taskbar_Hidden) Show_Taskbar(1);
        }
        // Only beside a window that shows: a resize that reaches the window
        // while it is being shown (or while hidden) would show the panel only
        // for the line below to hide it again, and a window hidden and shown
        // again before the window manager has taken it in can stay unmapped.
        if (state == forms::vbNormal && panel && Visible()) {
            // Showing a shown panel again would take the focus from this window.
            if (!panel->Visible()) panel->Show();
            if (item_dock_results.Checked()) {
                panel->Top(Top());
                // Docked means the panel sits just right of the window with a gap of two borders
                // in twips; with a 4-pixel border at 15 twips per pixel the gap is 120.
                panel->Left(Left() + Width() + 2 * g_Border_Width_X * forms::Screen_TwipsPerPixelX());
            }
        }
        if (!Visible() && panel) panel->Hide();

        // The picture only shrinks and never grows: a client height of 600 against a display
        // height of 800 gives 0.75, so the picture is 600 high and, at stretch 1, 300 wide.
        const int32_t h = static_cast<int32_t>(ScaleHeight());
        Zoom_Factor =
            h < g_Display_Height ? static_cast<float>(h) / static_cast<float>(g_Display_Height) : 1.0f;
        Picture_large.Height(g_Display_Height * Zoom_Factor);
        if (X_Stretch == 0.0f) X_Stretch = 1.0f;
        Picture_large.Width(g_Display_Width * Zoom_Factor * X_Stretch);
        Arrange_Frames();

        // With a heat open, the field shown is drawn again at the new size and the zoom percentage
        // is written over it.
        if (Replay_File_Open()) {
            Slider_play_Scroll();
            print_scale();
        }
    });
}

// Writes the zoom as a whole percentage in large blue type near the lower left; the cast
// truncates, so 0.999 shows "99%".
void Frm_kanot_2::print_scale() {
    Picture_large.FontName("Microsoft Sans Serif");
    Picture_large.FontSize(48);
    Picture_large.ForeColor(vb::vbBlue);
    Picture_large.CurrentX(0.3 * Picture_large.ScaleWidth());
    Picture_large.CurrentY(0.9 * Picture_large.ScaleHeight());
    Picture_large.Print(vb::CStr(static_cast<int32_t>(Zoom_Factor * 100.0f)) + "%");
}

// Cancel is never set, so the unload always goes on; the timer stops first, then the file is
// closed and the window's position is stored under its name.
void Frm_kanot_2::Form_QueryUnload(int32_t& Cancel, int32_t UnloadMode) {
    (void)Cancel;
    (void)UnloadMode;
    vb::Trap("Form_QueryUnload of Form frm_kanot_2", [this] {
        Send_Trace("*Frm_kanot_2 Form_QueryUnload, begin");
        Timer_keyb_event.Enabled(false);
        if (auto* vf = Replay_Video_File_If_Any()) vf->Close_File();
        Store_Form_Pos(Name(), Left(), Top(), Width(), Height());
        Send_Trace("*Frm_kanot_2 Form_QueryUnload, end");
    });
}

// A click anywhere on the window gives the keyboard focus back to the play slider.
void Frm_kanot_2::Form_Click() {
    SliderPlay_Focus();
}

void Frm_kanot_2::Form_MouseMove(int32_t Button, int32_t Shift, float X, float Y) {
    (void)Button;
    (void)Shift;
    // With "Display X,Y" checked, the caption shows the mouse position in the window's pixel
    // scale; otherwise the pointer goes back to the default.
    if (item_disp_xy.Checked())
        Caption("X,Y = " + vb::CStr(X) + "," + vb::CStr(Y));
    else
        forms::Screen_MousePointer(forms::vbDefault);
}

void Frm_kanot_2::Form_MouseUp(int32_t Button, int32_t Shift, float X, float Y) {
    (void)Button, (void)Shift, (void)X, (void)Y;
    // Releasing the mouse on the window runs the resize layout again, including the docking of the
    // results panel.
    Form_Resize();
}

void Frm_kanot_2::frm_File_data_MouseMove(int32_t Button, int32_t Shift, float X, float Y) {
    (void)Button, (void)Shift, (void)X, (void)Y;
    forms::Screen_MousePointer(forms::vbDefault);
}

void Frm_kanot_2::Frm_Options_MouseMove(int32_t Button, int32_t Shift, float X, float Y) {
    (void)Button, (void)Shift, (void)X, (void)Y;
    forms::Screen_MousePointer(forms::vbDefault);
}

// The caption is rebuilt from the fixed title each time, so the name of a closed file does not
// stay in it.
void Frm_kanot_2::Update_Form_Caption() {
    vb::Trap("Update_Form_Caption of Form frm_kanot_2", [this] {
        std::string caption = "Tidewick Video Replay ";
        if (Replay_File_Open()) caption += ParsePath(Replay_Video_File().File_name(), 0);
        Caption(caption);
    });
}

void Frm_kanot_2::menu_form_Click() {
    // Needs Alt to be held; each of the two menus flips on its own, so if only one is visible they
    // swap.
    if (!Alt_Is_Down()) return;
    menu_Extras.Visible(!menu_Extras.Visible());
    menu_debug.Visible(!menu_debug.Visible());
}
