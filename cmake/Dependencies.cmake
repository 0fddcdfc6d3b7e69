# Libraries from Debian that the engine and its programs stand on.
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
find_package(Threads REQUIRED)
# Bullet 3 under the physics kit; its pkg-config file gives the scalar type
# (single precision unless it defines BT_USE_DOUBLE_PRECISION) and the flags.
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
# SDL2: windows, window events, keyboard and mouse. Only the
# sources under platform/ and rendmod/ see its headers.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# Xlib, for the one thing SDL cannot do: putting the engine's window inside
# another program window (the editor's child views; platform/sdl only).
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
# FreeType 2: the HUD's glyph rasteriser (platform/fonts, the only sources
# that see its headers).
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
# FFmpeg: movie decoding (platform/movie, the only sources that see its
# headers) and the movie tool's sample clips.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libswresample libavutil)
# libepoxy: OpenGL function loading for the OpenGL renderer module (rendmod/).
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)

# wxWidgets serves the updater's dialogs (updater/) and the editor's windows
# (editor/ui; aui docks the editor frame's panes); libcurl the updater's
# downloads and the engine's HTTP layer (platform/net/HttpLayer.cpp, the one
# engine source that includes it).
find_package(wxWidgets 3.2 REQUIRED COMPONENTS aui core base)
if(NOT TARGET vex::wx)
  add_library(vex::wx INTERFACE IMPORTED)
  set_target_properties(vex::wx PROPERTIES
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${wxWidgets_INCLUDE_DIRS}"
    INTERFACE_INCLUDE_DIRECTORIES "${wxWidgets_INCLUDE_DIRS}"
    INTERFACE_COMPILE_DEFINITIONS "${wxWidgets_DEFINITIONS}"
    INTERFACE_LINK_LIBRARIES "${wxWidgets_LIBRARIES};Threads::Threads")
endif()
# GTK 3 under wxWidgets: the editor's child views hand their X window to
# the engine's window (editor/ui/MainFrame.cpp only).
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
