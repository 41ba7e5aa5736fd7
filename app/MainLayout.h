/*
 * Sets where each control of the main window sits and how big it is, in twips, and the size of the
 * client area; each entry carries the control's name as Main declares it. At 96 DPI a pixel is 15
 * twips, so the 9465 by 6000 client area is 631 by 400 pixels.
 */
#pragma once

#include <array>

namespace quindo {

// Place of each control of the main window in twips (left, top, width, height),
// relative to the client area or, for the controls inside the frames "Local"
// and "Remote", to the frame's top-left corner.
struct ControlPlace {
    // The control's member name in Main; lblAnterior0 and lblAnterior1 stand for the two entries
    // of the lblAnterior array.
    const char* name;
    int left;
    int top;
    int width;
    int height;
};

inline constexpr int kMainClientWidth = 9465;
inline constexpr int kMainClientHeight = 6000;

// The entries follow the window's layout: the top strip, the command bar, each frame followed by
// the controls inside it, then the controls between and below the panes. Entries inside a frame
// are measured from the frame's corner, so LocalFiles at 120, 2400 inside Local at 120, 960 lies
// at 240, 3360 in the client area. Each Cuadro frame shares its picture's corner and is slightly
// larger, as Cuadro1's 495 square is around BorrarLocal's 480 square. Meter takes Gauge's place
// but is narrower.
inline constexpr std::array kMainLayout{
    ControlPlace{"Image1", 120, 120, 4500, 450},
    ControlPlace{"lblVersion", 3960, 240, 615, 255},
    ControlPlace{"Pct", 4800, 120, 1575, 255},
    ControlPlace{"Gauge", 4800, 360, 1575, 255},
    ControlPlace{"Meter", 4800, 360, 735, 255},
    ControlPlace{"Drop", 4680, 120, 480, 480},
    ControlPlace{"Drag", 5880, 120, 480, 480},
    ControlPlace{"BinaryMode", 120, 720, 1935, 195},
    ControlPlace{"ASCIIMode", 2160, 720, 1935, 195},
    ControlPlace{"Minus", 4320, 720, 2055, 195},

    ControlPlace{"Image5", 6600, 120, 480, 480},
    ControlPlace{"Label7", 6480, 600, 735, 255},
    ControlPlace{"Cuadro8", 6480, 120, 735, 735},
    ControlPlace{"Image4", 7320, 120, 480, 480},
    ControlPlace{"Label9", 7200, 600, 735, 255},
    ControlPlace{"Cuadro7", 7200, 120, 735, 735},
    ControlPlace{"Image2", 8040, 120, 480, 480},
    ControlPlace{"Label5", 7920, 600, 735, 255},
    ControlPlace{"Cuadro5", 7920, 120, 735, 735},
    ControlPlace{"Image3", 8760, 120, 480, 480},
    ControlPlace{"Label6", 8640, 600, 735, 255},
    ControlPlace{"Cuadro6", 8640, 120, 735, 735},

    ControlPlace{"Local", 120, 960, 4215, 4455},
    ControlPlace{"Drive1", 120, 240, 3975, 315},
    ControlPlace{"Label1", 120, 600, 1695, 255},
    ControlPlace{"lblAnterior1", 2160, 600, 1485, 195},
    ControlPlace{"LoAnterior", 3720, 600, 375, 240},
    ControlPlace{"LocalDirectories", 120, 840, 3135, 1260},
    ControlPlace{"LocalRD", 3360, 960, 735, 315},
    ControlPlace{"LocalMD", 3360, 1320, 735, 315},
    ControlPlace{"LocalCD", 3360, 1680, 735, 315},
    ControlPlace{"Label2", 120, 2160, 1095, 255},
    ControlPlace{"LocalFiles", 120, 2400, 3135, 2010},
    ControlPlace{"BorrarLocal", 3480, 2880, 480, 480},
    ControlPlace{"Cuadro1", 3480, 2880, 495, 495},

    ControlPlace{"Remote", 5040, 960, 4335, 4455},
    ControlPlace{"Label3", 120, 360, 1575, 255},
    ControlPlace{"lblAnterior0", 2280, 360, 1485, 195},
    ControlPlace{"ReAnterior", 3840, 360, 375, 255},
    ControlPlace{"RemoteDirectories", 120, 600, 3255, 1500},
    ControlPlace{"RemoteRD", 3480, 840, 735, 315},
    ControlPlace{"RemoteMD", 3480, 1200, 735, 315},
    ControlPlace{"RemoteCD", 3480, 1560, 735, 315},
    ControlPlace{"Label4", 120, 2160, 975, 255},
    ControlPlace{"RemoteFiles", 120, 2400, 3255, 2010},
    ControlPlace{"BorrarRemoto", 3600, 2880, 480, 480},
    ControlPlace{"Cuadro4", 3600, 2880, 495, 495},

    ControlPlace{"HaciaLocal", 4440, 2760, 480, 480},
    ControlPlace{"Cuadro2", 4440, 2760, 495, 495},
    ControlPlace{"HaciaRemoto", 4440, 3480, 480, 480},
    ControlPlace{"Cuadro3", 4440, 3480, 495, 495},
    ControlPlace{"CancelBtn", 4440, 5160, 495, 495},
    ControlPlace{"LocalPWD", 120, 5400, 4215, 255},
    ControlPlace{"RemotePWD", 5040, 5400, 4335, 255},
    ControlPlace{"EstadoFTP", 0, 5760, 9495, 255},
};

}  // namespace quindo
