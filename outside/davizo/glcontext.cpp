#include "outside/davizo/glcontext.h"

namespace ov::davizo {

namespace {
COpenGLContext g_defaultContext;
}  // namespace

COpenGLContext* pGLC = &g_defaultContext;

}  // namespace ov::davizo
