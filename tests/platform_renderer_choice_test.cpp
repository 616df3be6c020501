// The choice between SDL's software renderer and an accelerated one.
#include <gtest/gtest.h>

#include <string>

#include "platform/drawing/RendererChoice.h"

namespace {

using platform::chooseRenderer;
using platform::isSoftwareRasteriser;
using platform::RendererKind;

// The name must be matched on the rasteriser, not on the compiler library it mentions: LLVM stands
// in the llvmpipe name and also in that of a real Radeon, which has to count as hardware. The
// virgl row is hardware too, although that driver runs inside a virtual machine.
TEST(RendererChoice, SoftwareRasterisersAreRecognisedByName) {
  struct Case {
    const char* name;
    bool software;
  };
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"Mesa Offscreen / softpipe", true},
      {"Software Rasterizer", true},
      {"Gallium 0.4 on SWR (LLVM 3.9, 256 bits)", true},
      {"Microsoft Basic Render Driver", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)", false},
      {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
      {"virgl (Intel(R) Iris(R) Xe Graphics)", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isSoftwareRasteriser(c.name), c.software) << c.name;
  }
}

// The inputs rank in this order: a renderer the player asked for wins, then a missing GPU device
// forces software even if OpenGL names a real card, and only then does the OpenGL name decide.
TEST(RendererChoice, GpuOnlyWhenThereIsOneAndItIsNotEmulated) {
  struct Case {
    bool requested, gpu;
    // The renderer name OpenGL reports; empty stands for no OpenGL.
    const char* openGl;
    RendererKind expected;
  };
  const Case cases[] = {
      // The player's choice stands whatever the machine has.
      {true, false, "", RendererKind::REQUESTED},
      {true, true, "llvmpipe (LLVM 15.0.6, 256 bits)", RendererKind::REQUESTED},
      // No GPU device: nothing to accelerate.
      {false, false, "", RendererKind::SOFTWARE},
      {false, false, "NVIDIA GeForce GTX 1060/PCIe/SSE2",
       RendererKind::SOFTWARE},
      // A device, but OpenGL is emulated or missing.
      {false, true, "llvmpipe (LLVM 15.0.6, 256 bits)", RendererKind::SOFTWARE},
      {false, true, "", RendererKind::SOFTWARE},
      // A real GPU.
      {false, true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)",
       RendererKind::ACCELERATED},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chooseRenderer(c.requested, c.gpu, c.openGl), c.expected)
        << c.requested << " " << c.gpu << " " << c.openGl;
  }
}

}  // namespace
