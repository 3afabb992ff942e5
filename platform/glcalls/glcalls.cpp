/*
 * Sends OpenGL and GLU calls through a table of function pointers that can be swapped while the
 * program runs. Callers fetch the current table with gl(): one table holds the library functions
 * themselves, the other writes each call as a line of text into g_lines and draws nothing.
 * use_table makes the swap and returns the table before it, and a Recording wraps this in its
 * lifetime, restoring that table when it ends. The current table, the lines and the list counter
 * are globals shared by all callers, so nested recordings write to the same lines.
 */
#include "platform/glcalls/glcalls.h"

#include <dlfcn.h>
#include <link.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace ov::platform::glcalls {

namespace {

// Designated initialisers must keep the order in which GlTable declares its members. A new member
// needs an entry both here and in kRecorder; left out, it would be a null pointer unless GlTable
// gives it a default.
const GlTable kLibGL = {
    .Begin = glBegin,
    .End = glEnd,
    .Vertex3d = glVertex3d,
    .Normal3d = glNormal3d,
    .Color3ub = glColor3ub,
    .Color3ubv = glColor3ubv,
    .Color4f = glColor4f,
    .LineWidth = glLineWidth,
    .PointSize = glPointSize,
    .LineStipple = glLineStipple,
    .Enable = glEnable,
    .Disable = glDisable,
    .BlendFunc = glBlendFunc,
    .ColorMask = glColorMask,
    .ShadeModel = glShadeModel,
    .DepthFunc = glDepthFunc,
    .Hint = glHint,
    .Lightfv = glLightfv,
    .LightModelfv = glLightModelfv,
    .LightModeli = glLightModeli,
    .Materialfv = glMaterialfv,
    .ColorMaterial = glColorMaterial,
    .MatrixMode = glMatrixMode,
    .PushMatrix = glPushMatrix,
    .PopMatrix = glPopMatrix,
    .LoadIdentity = glLoadIdentity,
    .LoadMatrixd = glLoadMatrixd,
    .MultMatrixd = glMultMatrixd,
    .Translated = glTranslated,
    .Rotated = glRotated,
    .Scaled = glScaled,
    .Ortho = glOrtho,
    .Viewport = glViewport,
    .InitNames = glInitNames,
    .PushName = glPushName,
    .PopName = glPopName,
    .LoadName = glLoadName,
    .SelectBuffer = glSelectBuffer,
    .RenderMode = glRenderMode,
    .ClearColor = glClearColor,
    .Clear = glClear,
    .Finish = glFinish,
    .Flush = glFlush,
    .GetError = glGetError,
    .GetIntegerv = glGetIntegerv,
    .GetDoublev = glGetDoublev,
    .ReadPixels = glReadPixels,
    .ListBase = glListBase,
    .CallLists = glCallLists,
    .GenLists = glGenLists,
    .DeleteLists = glDeleteLists,
    .NewList = glNewList,
    .EndList = glEndList,
    .CallList = glCallList,
    .Map2d = glMap2d,
    .MapGrid2d = glMapGrid2d,
    .EvalMesh2 = glEvalMesh2,
    .PickMatrix = gluPickMatrix,
    .Perspective = gluPerspective,
    .NewQuadric = gluNewQuadric,
    .DeleteQuadric = gluDeleteQuadric,
    .QuadricNormals = gluQuadricNormals,
    .Sphere = gluSphere,
    .Cylinder = gluCylinder,
    .Disk = gluDisk,
    .NewTess = gluNewTess,
    .DeleteTess = gluDeleteTess,
    .TessCallback = gluTessCallback,
    .TessProperty = gluTessProperty,
    .TessNormal = gluTessNormal,
    .TessBeginPolygon = gluTessBeginPolygon,
    .TessBeginContour = gluTessBeginContour,
    .TessVertex = gluTessVertex,
    .TessEndContour = gluTessEndContour,
    .TessEndPolygon = gluTessEndPolygon,
};

// Never null: it starts at the library table and changes only in use_table, which takes a
// reference.
const GlTable* g_current = &kLibGL;
// Holds the lines in call order. They outlive the Recording that gathered them and stay until
// clear_recording runs.
std::vector<std::string> g_lines;

// ---- the recorder's words

std::string hex(unsigned long value) {
  // Room for "0x", the 16 digits of a 64-bit value and the closing null, 19 characters in all.
  char text[24];
  std::snprintf(text, sizeof text, "0x%lX", value);
  return text;
}

// Goes by the number alone, so GL names that share a value print alike: 1 gives GL_LINES whichever
// argument it came from.
std::string enum_name(GLenum value) {
  struct Name {
    GLenum value;
    const char* text;
  };
  // The enumerations the window program passes; the rest print in hex.
  static const Name kNames[] = {
      {GL_POINTS, "GL_POINTS"},
      {GL_LINES, "GL_LINES"},
      {GL_LINE_LOOP, "GL_LINE_LOOP"},
      {GL_LINE_STRIP, "GL_LINE_STRIP"},
      {GL_TRIANGLES, "GL_TRIANGLES"},
      {GL_TRIANGLE_STRIP, "GL_TRIANGLE_STRIP"},
      {GL_LIGHT_MODEL_TWO_SIDE, "GL_LIGHT_MODEL_TWO_SIDE"},
      {GL_QUADS, "GL_QUADS"},
      {GL_POLYGON, "GL_POLYGON"},
      {GL_LIGHTING, "GL_LIGHTING"},
      {GL_LINE_SMOOTH, "GL_LINE_SMOOTH"},
      {GL_LINE_STIPPLE, "GL_LINE_STIPPLE"},
      {GL_BLEND, "GL_BLEND"},
      {GL_DEPTH_TEST, "GL_DEPTH_TEST"},
      {GL_SRC_ALPHA, "GL_SRC_ALPHA"},
      {GL_ONE_MINUS_SRC_ALPHA, "GL_ONE_MINUS_SRC_ALPHA"},
      {GL_MODELVIEW, "GL_MODELVIEW"},
      {GL_PROJECTION, "GL_PROJECTION"},
      {GL_RENDER, "GL_RENDER"},
      {GL_SELECT, "GL_SELECT"},
      {GL_FLAT, "GL_FLAT"},
      {GL_SMOOTH, "GL_SMOOTH"},
      {GL_UNSIGNED_BYTE, "GL_UNSIGNED_BYTE"},
      {GL_RGB, "GL_RGB"},
      {GL_RGBA, "GL_RGBA"},
      {GL_VIEWPORT, "GL_VIEWPORT"},
      {GL_MODELVIEW_MATRIX, "GL_MODELVIEW_MATRIX"},
      {GL_PROJECTION_MATRIX, "GL_PROJECTION_MATRIX"},
      {GL_LIGHT0, "GL_LIGHT0"},
      {GL_POSITION, "GL_POSITION"},
      {GL_AMBIENT, "GL_AMBIENT"},
      {GL_DIFFUSE, "GL_DIFFUSE"},
      {GL_SPECULAR, "GL_SPECULAR"},
      {GL_AMBIENT_AND_DIFFUSE, "GL_AMBIENT_AND_DIFFUSE"},
      {GL_LIGHT_MODEL_AMBIENT, "GL_LIGHT_MODEL_AMBIENT"},
      {GL_FRONT, "GL_FRONT"},
      {GL_FRONT_AND_BACK, "GL_FRONT_AND_BACK"},
      {GL_COLOR_MATERIAL, "GL_COLOR_MATERIAL"},
      {GL_NORMALIZE, "GL_NORMALIZE"},
      {GL_LESS, "GL_LESS"},
      {GL_LEQUAL, "GL_LEQUAL"},
      {GL_COMPILE, "GL_COMPILE"},
      {GL_TRIANGLE_FAN, "GL_TRIANGLE_FAN"},
      {GL_MAP2_VERTEX_3, "GL_MAP2_VERTEX_3"},
      {GL_MAP2_NORMAL, "GL_MAP2_NORMAL"},
      {GL_FILL, "GL_FILL"},
      {GL_LINE, "GL_LINE"},
  };
  // The first match wins, so the order of kNames would matter if two entries had the same value.
  for (const Name& n : kNames)
    if (n.value == value) return n.text;
  // GL_SHININESS, for one, has no entry and prints as 0x1601.
  return hex(value);
}

// Names the colour and depth bits and adds what is left in hex. A mask of 0x4500 gives
// GL_COLOR_BUFFER_BIT|GL_DEPTH_BUFFER_BIT|0x400.
std::string clear_bits(GLbitfield mask) {
  std::string out;
  const auto add = [&](GLbitfield bit, const char* name) {
    if (!(mask & bit)) return;
    if (!out.empty()) out += "|";
    out += name;
    // The lambda holds the by-value parameter by reference, so after both calls mask keeps only
    // the bits without a name.
    mask &= ~bit;
  };
  add(GL_COLOR_BUFFER_BIT, "GL_COLOR_BUFFER_BIT");
  add(GL_DEPTH_BUFFER_BIT, "GL_DEPTH_BUFFER_BIT");
  // An empty mask comes here too and prints 0x0, so the glClear line always has an argument.
  if (mask || out.empty()) {
    if (!out.empty()) out += "|";
    out += hex(mask);
  }
  return out;
}

// Puts one blank before each argument; a call without arguments is the bare name. An argument may
// itself be several words, as the matrices from reals are.
void line(const char* name, std::initializer_list<std::string> args) {
  std::string text = name;
  for (const std::string& a : args) text += " " + a;
  g_lines.push_back(std::move(text));
}

// Six significant digits also hide the widening of a float: 0.1f is about 0.1000000015 as a double
// but prints 0.1.
std::string r(double v) { return format_real(v); }
std::string n(long v) { return std::to_string(v); }
std::string b(GLboolean v) { return v ? "1" : "0"; }

// Keeps memory order, with blanks only between values. For a GL matrix that is column by column,
// so the translation stands in values 13 to 15 of the 16.
std::string reals(const GLdouble* m, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? " " : "") + r(m[i]);
  return out;
}

// ---- the recorder's table

void rBegin(GLenum mode) { line("glBegin", {enum_name(mode)}); }
void rEnd() { line("glEnd", {}); }
void rVertex3d(GLdouble x, GLdouble y, GLdouble z) { line("glVertex3d", {r(x), r(y), r(z)}); }
void rNormal3d(GLdouble x, GLdouble y, GLdouble z) { line("glNormal3d", {r(x), r(y), r(z)}); }
void rColor3ub(GLubyte red, GLubyte green, GLubyte blue) { line("glColor3ub", {n(red), n(green), n(blue)}); }
// Reads the three bytes during the call, so the caller may reuse its array afterwards.
void rColor3ubv(const GLubyte* c) { line("glColor3ubv", {n(c[0]), n(c[1]), n(c[2])}); }
void rColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat a) { line("glColor4f", {r(red), r(green), r(blue), r(a)}); }
void rLineWidth(GLfloat w) { line("glLineWidth", {r(w)}); }
void rPointSize(GLfloat s) { line("glPointSize", {r(s)}); }
// The pattern loses its leading zeros: 0x00FF is written 0xFF.
void rLineStipple(GLint factor, GLushort pattern) { line("glLineStipple", {n(factor), hex(pattern)}); }
void rEnable(GLenum cap) { line("glEnable", {enum_name(cap)}); }
void rDisable(GLenum cap) { line("glDisable", {enum_name(cap)}); }
void rBlendFunc(GLenum s, GLenum d) { line("glBlendFunc", {enum_name(s), enum_name(d)}); }
void rColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean a) {
  line("glColorMask", {b(red), b(green), b(blue), b(a)});
}
void rShadeModel(GLenum mode) { line("glShadeModel", {enum_name(mode)}); }
void rLightModeli(GLenum name, GLint value) { line("glLightModeli", {enum_name(name), n(value)}); }
void rMatrixMode(GLenum mode) { line("glMatrixMode", {enum_name(mode)}); }
void rPushMatrix() { line("glPushMatrix", {}); }
void rPopMatrix() { line("glPopMatrix", {}); }
void rLoadIdentity() { line("glLoadIdentity", {}); }
void rLoadMatrixd(const GLdouble* m) { line("glLoadMatrixd", {reals(m, 16)}); }
void rMultMatrixd(const GLdouble* m) { line("glMultMatrixd", {reals(m, 16)}); }
void rTranslated(GLdouble x, GLdouble y, GLdouble z) { line("glTranslated", {r(x), r(y), r(z)}); }
void rRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z) { line("glRotated", {r(angle), r(x), r(y), r(z)}); }
void rScaled(GLdouble x, GLdouble y, GLdouble z) { line("glScaled", {r(x), r(y), r(z)}); }
void rOrtho(GLdouble l, GLdouble rt, GLdouble bt, GLdouble t, GLdouble zn, GLdouble zf) {
  line("glOrtho", {r(l), r(rt), r(bt), r(t), r(zn), r(zf)});
}
void rViewport(GLint x, GLint y, GLsizei w, GLsizei h) { line("glViewport", {n(x), n(y), n(w), n(h)}); }
void rInitNames() { line("glInitNames", {}); }
// Selection names are written in hex, unlike display list numbers, which are decimal.
void rPushName(GLuint name) { line("glPushName", {hex(name)}); }
void rPopName() { line("glPopName", {}); }
void rLoadName(GLuint name) { line("glLoadName", {hex(name)}); }
// The buffer is neither kept nor written, so its contents stay as the caller left them.
void rSelectBuffer(GLsizei size, GLuint*) { line("glSelectBuffer", {n(size)}); }
GLint rRenderMode(GLenum mode) {
  line("glRenderMode", {enum_name(mode)});
  // GL returns the hit count on leaving GL_SELECT; zero here means that picking code finds no hits
  // while recording.
  return 0;
}
void rClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat a) {
  line("glClearColor", {r(red), r(green), r(blue), r(a)});
}
void rClear(GLbitfield mask) { line("glClear", {clear_bits(mask)}); }
void rFinish() { line("glFinish", {}); }
void rFlush() { line("glFlush", {}); }
GLenum rGetError() {
  line("glGetError", {});
  // A caller that loops until the errors run out stops at the first call.
  return GL_NO_ERROR;
}
// A query answers zeros: the recorder has no state to report.
void rGetIntegerv(GLenum name, GLint* values) {
  line("glGetIntegerv", {enum_name(name)});
  // The count must match what GL writes for the name, since the caller's array is sized for that:
  // four integers for the viewport, one for other names.
  const int count = name == GL_VIEWPORT ? 4 : 1;
  std::memset(values, 0, sizeof(GLint) * count);
}
void rGetDoublev(GLenum name, GLdouble* values) {
  line("glGetDoublev", {enum_name(name)});
  // The matrix queries fill 16 values, so a caller reading one back gets an all-zero matrix, not
  // the one it loaded.
  const int count = name == GL_MODELVIEW_MATRIX || name == GL_PROJECTION_MATRIX ? 16 : 1;
  std::memset(values, 0, sizeof(GLdouble) * count);
}
// Only the request is noted; the caller's pixel memory is left untouched.
void rReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void*) {
  line("glReadPixels", {n(x), n(y), n(w), n(h), enum_name(format), enum_name(type)});
}
void rListBase(GLuint base) { line("glListBase", {n(base)}); }
// Builds its text by hand because the number of arguments is known only at run time. The bytes of
// "AB" give "glCallLists 2 GL_UNSIGNED_BYTE 65 66", without the list base added; for other types
// the list values are left out.
void rCallLists(GLsizei count, GLenum type, const void* lists) {
  std::string text = "glCallLists " + n(count) + " " + enum_name(type);
  if (type == GL_UNSIGNED_BYTE)
    for (GLsizei i = 0; i < count; ++i) text += " " + n(static_cast<const GLubyte*>(lists)[i]);
  g_lines.push_back(std::move(text));
}
void rCallList(GLuint list) { line("glCallList", {n(list)}); }
// The control points follow the map's shape, one point of the map's
// dimension (3) per (u, v) in v-major order.
void rMap2d(GLenum target, GLdouble u1, GLdouble u2, GLint us, GLint uo, GLdouble v1, GLdouble v2, GLint vs, GLint vo,
            const GLdouble* points) {
  std::string text = "glMap2d " + enum_name(target) + " " + r(u1) + " " + r(u2) + " " + n(us) + " " + n(uo) + " " +
                     r(v1) + " " + r(v2) + " " + n(vs) + " " + n(vo);
  // The strides count doubles, not points or bytes. With us = 3 and vs = 12, the point i = 2, j =
  // 1 starts at 1 * 12 + 2 * 3 = 18. A stride above 3 skips the padding, which is not written.
  for (GLint j = 0; j < vo; ++j)
    for (GLint i = 0; i < uo; ++i)
      for (int c = 0; c < 3; ++c) text += " " + r(points[j * vs + i * us + c]);
  g_lines.push_back(std::move(text));
}
void rMapGrid2d(GLint un, GLdouble u1, GLdouble u2, GLint vn, GLdouble v1, GLdouble v2) {
  line("glMapGrid2d", {n(un), r(u1), r(u2), n(vn), r(v1), r(v2)});
}
void rEvalMesh2(GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2) {
  line("glEvalMesh2", {enum_name(mode), n(i1), n(i2), n(j1), n(j2)});
}
void rPickMatrix(GLdouble x, GLdouble y, GLdouble w, GLdouble h, GLint* viewport) {
  line("gluPickMatrix", {r(x), r(y), r(w), r(h), n(viewport[0]), n(viewport[1]), n(viewport[2]), n(viewport[3])});
}
void rPerspective(GLdouble fovy, GLdouble aspect, GLdouble zn, GLdouble zf) {
  line("gluPerspective", {r(fovy), r(aspect), r(zn), r(zf)});
}

void rDepthFunc(GLenum func) { line("glDepthFunc", {enum_name(func)}); }
// Writes both values in hex without asking enum_name: GL_LINE_SMOOTH_HINT with GL_NICEST gives
// "glHint 0xC52 0x1102".
void rHint(GLenum target, GLenum mode) { line("glHint", {hex(target), hex(mode)}); }
std::string floats(const GLfloat* v, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? " " : "") + r(v[i]);
  return out;
}
// How many values a light or material parameter has.
int value_count(GLenum name) {
  // Sets how far floats reads through the caller's pointer. A caller setting GL_SHININESS may pass
  // the address of a single float, and reading four would run past it.
  switch (name) {
    case GL_SHININESS:
    case GL_SPOT_EXPONENT:
    case GL_SPOT_CUTOFF:
    case GL_CONSTANT_ATTENUATION:
    case GL_LINEAR_ATTENUATION:
    case GL_QUADRATIC_ATTENUATION:
    case GL_LIGHT_MODEL_TWO_SIDE:
    case GL_LIGHT_MODEL_LOCAL_VIEWER: return 1;
    case GL_SPOT_DIRECTION: return 3;
    // Four fits the colours and GL_POSITION. A parameter with fewer values needs its own case
    // above.
    default: return 4;
  }
}
void rLightfv(GLenum light, GLenum name, const GLfloat* v) {
  line("glLightfv", {enum_name(light), enum_name(name), floats(v, value_count(name))});
}
void rLightModelfv(GLenum name, const GLfloat* v) {
  line("glLightModelfv", {enum_name(name), floats(v, value_count(name))});
}
void rMaterialfv(GLenum face, GLenum name, const GLfloat* v) {
  line("glMaterialfv", {enum_name(face), enum_name(name), floats(v, value_count(name))});
}
void rColorMaterial(GLenum face, GLenum mode) { line("glColorMaterial", {enum_name(face), enum_name(mode)}); }
// Lists are numbered as GL would from an empty context, from 1.
GLuint g_nextList = 1;
// Hands out consecutive blocks: from a fresh start a range of 3 returns 1, and the next call
// returns 4. Neither clear_recording nor glDeleteLists turns the counter back, so the numbers in a
// later recording carry on from the earlier ones.
GLuint rGenLists(GLsizei range) {
  line("glGenLists", {n(range)});
  // Zero is GL's answer for no lists, and the counter stays where it was.
  if (range <= 0) return 0;
  const GLuint first = g_nextList;
  g_nextList += static_cast<GLuint>(range);
  return first;
}
void rDeleteLists(GLuint list, GLsizei range) { line("glDeleteLists", {n(list), n(range)}); }
void rNewList(GLuint list, GLenum mode) { line("glNewList", {n(list), enum_name(mode)}); }
void rEndList() { line("glEndList", {}); }
// Stand-ins of GLU's objects: the recorder never looks inside them.
char g_quadric, g_tess;
// The result is not null, so a caller's check for failure passes, and each call returns the same
// address. It points at a single char, so it must not reach the real GLU functions after the table
// is swapped back.
GLUquadric* rNewQuadric() {
  line("gluNewQuadric", {});
  return reinterpret_cast<GLUquadric*>(&g_quadric);
}
void rDeleteQuadric(GLUquadric*) { line("gluDeleteQuadric", {}); }
void rQuadricNormals(GLUquadric*, GLenum normals) { line("gluQuadricNormals", {hex(normals)}); }
void rSphere(GLUquadric*, GLdouble radius, GLint slices, GLint stacks) {
  line("gluSphere", {r(radius), n(slices), n(stacks)});
}
void rCylinder(GLUquadric*, GLdouble base, GLdouble top, GLdouble height, GLint slices, GLint stacks) {
  line("gluCylinder", {r(base), r(top), r(height), n(slices), n(stacks)});
}
void rDisk(GLUquadric*, GLdouble inner, GLdouble outer, GLint slices, GLint loops) {
  line("gluDisk", {r(inner), r(outer), n(slices), n(loops)});
}
// Same rule as for rNewQuadric: a shared address, good only for the recorder's own functions.
GLUtesselator* rNewTess() {
  line("gluNewTess", {});
  return reinterpret_cast<GLUtesselator*>(&g_tess);
}
void rDeleteTess(GLUtesselator*) { line("gluDeleteTess", {}); }
// The callback is neither kept nor called, so a recorded polygon shows its contours and vertices
// as passed in, without the triangles GLU would hand back.
void rTessCallback(GLUtesselator*, GLenum which, void (*)()) { line("gluTessCallback", {hex(which)}); }
void rTessProperty(GLUtesselator*, GLenum which, GLdouble value) { line("gluTessProperty", {hex(which), r(value)}); }
void rTessNormal(GLUtesselator*, GLdouble x, GLdouble y, GLdouble z) { line("gluTessNormal", {r(x), r(y), r(z)}); }
void rTessBeginPolygon(GLUtesselator*, void*) { line("gluTessBeginPolygon", {}); }
void rTessBeginContour(GLUtesselator*) { line("gluTessBeginContour", {}); }
// Writes the coordinates only; the data pointer meant for the vertex callback is dropped.
void rTessVertex(GLUtesselator*, GLdouble* p, void*) { line("gluTessVertex", {r(p[0]), r(p[1]), r(p[2])}); }
void rTessEndContour(GLUtesselator*) { line("gluTessEndContour", {}); }
void rTessEndPolygon(GLUtesselator*) { line("gluTessEndPolygon", {}); }

// Follows the same member order as kLibGL. Since rGetError and the queries have entries too, code
// under recording needs no GL context for calls made through the table.
const GlTable kRecorder = {
    .Begin = rBegin,
    .End = rEnd,
    .Vertex3d = rVertex3d,
    .Normal3d = rNormal3d,
    .Color3ub = rColor3ub,
    .Color3ubv = rColor3ubv,
    .Color4f = rColor4f,
    .LineWidth = rLineWidth,
    .PointSize = rPointSize,
    .LineStipple = rLineStipple,
    .Enable = rEnable,
    .Disable = rDisable,
    .BlendFunc = rBlendFunc,
    .ColorMask = rColorMask,
    .ShadeModel = rShadeModel,
    .DepthFunc = rDepthFunc,
    .Hint = rHint,
    .Lightfv = rLightfv,
    .LightModelfv = rLightModelfv,
    .LightModeli = rLightModeli,
    .Materialfv = rMaterialfv,
    .ColorMaterial = rColorMaterial,
    .MatrixMode = rMatrixMode,
    .PushMatrix = rPushMatrix,
    .PopMatrix = rPopMatrix,
    .LoadIdentity = rLoadIdentity,
    .LoadMatrixd = rLoadMatrixd,
    .MultMatrixd = rMultMatrixd,
    .Translated = rTranslated,
    .Rotated = rRotated,
    .Scaled = rScaled,
    .Ortho = rOrtho,
    .Viewport = rViewport,
    .InitNames = rInitNames,
    .PushName = rPushName,
    .PopName = rPopName,
    .LoadName = rLoadName,
    .SelectBuffer = rSelectBuffer,
    .RenderMode = rRenderMode,
    .ClearColor = rClearColor,
    .Clear = rClear,
    .Finish = rFinish,
    .Flush = rFlush,
    .GetError = rGetError,
    .GetIntegerv = rGetIntegerv,
    .GetDoublev = rGetDoublev,
    .ReadPixels = rReadPixels,
    .ListBase = rListBase,
    .CallLists = rCallLists,
    .GenLists = rGenLists,
    .DeleteLists = rDeleteLists,
    .NewList = rNewList,
    .EndList = rEndList,
    .CallList = rCallList,
    .Map2d = rMap2d,
    .MapGrid2d = rMapGrid2d,
    .EvalMesh2 = rEvalMesh2,
    .PickMatrix = rPickMatrix,
    .Perspective = rPerspective,
    .NewQuadric = rNewQuadric,
    .DeleteQuadric = rDeleteQuadric,
    .QuadricNormals = rQuadricNormals,
    .Sphere = rSphere,
    .Cylinder = rCylinder,
    .Disk = rDisk,
    .NewTess = rNewTess,
    .DeleteTess = rDeleteTess,
    .TessCallback = rTessCallback,
    .TessProperty = rTessProperty,
    .TessNormal = rTessNormal,
    .TessBeginPolygon = rTessBeginPolygon,
    .TessBeginContour = rTessBeginContour,
    .TessVertex = rTessVertex,
    .TessEndContour = rTessEndContour,
    .TessEndPolygon = rTessEndPolygon,
};

}  // namespace

// Fetch the table afresh for each use: a reference kept across use_table still leads to the old
// table.
const GlTable& gl() { return *g_current; }

// Keeps the address and copies nothing, so the table must live as long as it is current. Passing
// the returned reference back in undoes the swap.
const GlTable& use_table(const GlTable& table) {
  const GlTable& before = *g_current;
  g_current = &table;
  return before;
}

const GlTable& libgl_table() { return kLibGL; }
const GlTable& recorder_table() { return kRecorder; }
// Compares addresses, so a copy of the recorder table with the same functions does not count as
// recording.
bool recording() { return g_current == &kRecorder; }

// A reference to the live vector: later calls add to it and clear_recording empties it, so copy it
// to keep a result.
const std::vector<std::string>& recorded_lines() { return g_lines; }
void clear_recording() { g_lines.clear(); }

// Does nothing under another table, so drawing code can leave its notes in place without asking
// first.
void note(const std::string& text) {
  if (recording()) g_lines.push_back(text);
}

// to_chars ignores the locale, so the decimal sign is a point everywhere and recorded lines
// compare equal between machines. 1234567 gives 1.23457e+06, 0.5 gives 0.5 and negative zero keeps
// its sign as -0.
std::string format_real(double value) {
  char text[64];
  // Six significant digits with sign and exponent take at most 13 characters, as in -1.23457e+308,
  // so the buffer cannot run out.
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
  // to_chars writes no closing null; the end comes from result.ptr.
  return std::string(text, result.ptr);
}

// Pins the shared libraries loaded at this moment, so that a later dlclose does not unmap them.
// Libraries loaded afterwards are not covered, so call it once those that matter are in.
void keep_loaded_libraries() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        // The main program is listed with an empty name and is skipped. RTLD_NOLOAD loads nothing
        // new and only finds what is resident, while RTLD_NODELETE sets the mark. The handle is
        // dropped on purpose, as closing it is not needed for the mark to hold.
        if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        // Zero carries the walk on to the next library; another value would end it.
        return 0;
      },
      nullptr);
}

// Starts from an empty list of lines. An inner Recording therefore also wipes what an outer one
// has gathered so far, though the outer one goes on recording after it.
Recording::Recording() : m_before(&use_table(kRecorder)) { clear_recording(); }
// Nested recordings must end in reverse order, or an older table would be put back too early. The
// lines themselves are not cleared here.
Recording::~Recording() { use_table(*m_before); }
// Leaves out the setting up of quadrics, so two drawings compare equal whether or not they create
// their own. gluDeleteQuadric lines stay in.
std::vector<std::string> Recording::drawing() const {
  std::vector<std::string> kept;
  // rfind with position 0 tests only the start of the line. The blank after gluQuadricNormals is
  // always there, since that call is written with its argument.
  for (const std::string& l : lines())
    if (l != "gluNewQuadric" && l.rfind("gluQuadricNormals ", 0) != 0) kept.push_back(l);
  return kept;
}

}  // namespace ov::platform::glcalls
