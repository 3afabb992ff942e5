#include "outside/davizo/glcontext.h"

#include "platform/glcalls/glcalls.h"

namespace ov::davizo {

namespace gc = ov::platform::glcalls;

namespace {
COpenGLContext g_defaultContext;
}  // namespace

COpenGLContext* pGLC = &g_defaultContext;

void COpenGLContext::SetMaterial(const unsigned char rgb[3], const void*) {
  gc::note("COpenGLContext::SetMaterial " + std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " +
           std::to_string(rgb[2]));
}

void COpenGLContext::DrawSphere(int detail, double x, double y, double z, double radius) {
  gc::note("COpenGLContext::DrawSphere " + std::to_string(detail) + " " + gc::format_real(x) + " " +
           gc::format_real(y) + " " + gc::format_real(z) + " " + gc::format_real(radius));
}

void COpenGLContext::DrawFilledCircle(double radius) {
  gc::note("COpenGLContext::DrawFilledCircle " + gc::format_real(radius));
}

}  // namespace ov::davizo
