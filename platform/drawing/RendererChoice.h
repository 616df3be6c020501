#pragma once
// Which SDL renderer suits the machine. A real graphics processor draws
// fastest through OpenGL; where the only OpenGL is a software rasteriser
// (virtual machines, remote desktops, machines without a GPU driver), SDL's
// own software renderer is several times faster than going through it.
#include <string>

namespace platform {

enum class RendererKind { SOFTWARE, ACCELERATED, REQUESTED };

// Whether an OpenGL renderer string names a software rasteriser.
bool isSoftwareRasteriser(const std::string& openGlRenderer);

// The decision from what was found: a driver the player asked SDL for
// (SDL_RENDER_DRIVER) wins; without a GPU device there is nothing to
// accelerate; otherwise the OpenGL renderer's name decides ("" when no
// OpenGL context could be made).
RendererKind chooseRenderer(bool driverRequested, bool gpuDevicePresent,
                            const std::string& openGlRenderer);

// The facts, read from the machine. The probe makes a hidden window with
// an OpenGL context for a moment, so it is only made when a GPU device
// exists.
bool gpuDevicePresent();
std::string probeOpenGlRenderer();

}  // namespace platform
