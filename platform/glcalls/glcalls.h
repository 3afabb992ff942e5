// The one road of the window program's OpenGL 1.1 and GLU calls: a table of
// functions that is either the system's libGL or a recorder.  Drawing code
// calls gl().Translated(...) and never OpenGL itself, so that a test can
// swap the recorder in and read back, call by call, what a drawing did; the
// program and the tests on a real display use libGL.
//
// The recorder writes one line per call: the GL name, then its arguments
// separated by single blanks.  Reals are written as "%.6g" in the "C"
// locale whatever the process locale (std::to_chars), enumerations by their
// GL names (hex for one it does not know), names and masks in hex, bytes and
// counts in decimal (the bytes of a glCallLists of GL_UNSIGNED_BYTE lists
// follow its type).  Calls that ask GL for something get a neutral answer
// (GL_NO_ERROR, zero hits, zeros).  Besides the calls, drawing code that
// stands in for a later one may write a note line of its own (note()).
//
// Only the window thread draws; nothing here is shared between threads.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

#include <string>
#include <vector>

namespace ov::platform::glcalls {

struct GlTable {
  // Primitives and their state.
  void (*Begin)(GLenum mode);
  void (*End)();
  void (*Vertex3d)(GLdouble x, GLdouble y, GLdouble z);
  void (*Normal3d)(GLdouble x, GLdouble y, GLdouble z);
  void (*Color3ub)(GLubyte r, GLubyte g, GLubyte b);
  void (*Color3ubv)(const GLubyte* rgb);
  void (*Color4f)(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
  void (*LineWidth)(GLfloat width);
  void (*PointSize)(GLfloat size);
  void (*LineStipple)(GLint factor, GLushort pattern);
  void (*Enable)(GLenum cap);
  void (*Disable)(GLenum cap);
  void (*BlendFunc)(GLenum source, GLenum destination);
  void (*ColorMask)(GLboolean r, GLboolean g, GLboolean b, GLboolean a);
  void (*ShadeModel)(GLenum mode);
  void (*DepthFunc)(GLenum func);
  void (*Hint)(GLenum target, GLenum mode);
  // Lights and materials.
  void (*Lightfv)(GLenum light, GLenum name, const GLfloat* values);
  void (*LightModelfv)(GLenum name, const GLfloat* values);
  void (*LightModeli)(GLenum name, GLint value);
  void (*Materialfv)(GLenum face, GLenum name, const GLfloat* values);
  void (*ColorMaterial)(GLenum face, GLenum mode);
  // Matrices.
  void (*MatrixMode)(GLenum mode);
  void (*PushMatrix)();
  void (*PopMatrix)();
  void (*LoadIdentity)();
  void (*LoadMatrixd)(const GLdouble* m);
  void (*MultMatrixd)(const GLdouble* m);
  void (*Translated)(GLdouble x, GLdouble y, GLdouble z);
  void (*Rotated)(GLdouble angle, GLdouble x, GLdouble y, GLdouble z);
  void (*Scaled)(GLdouble x, GLdouble y, GLdouble z);
  void (*Ortho)(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar);
  void (*Viewport)(GLint x, GLint y, GLsizei width, GLsizei height);
  // Picking names and the selection buffer.
  void (*InitNames)();
  void (*PushName)(GLuint name);
  void (*PopName)();
  void (*LoadName)(GLuint name);
  void (*SelectBuffer)(GLsizei size, GLuint* buffer);
  GLint (*RenderMode)(GLenum mode);
  // Frame buffer and queries.
  void (*ClearColor)(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
  void (*Clear)(GLbitfield mask);
  void (*Finish)();
  void (*Flush)();
  GLenum (*GetError)();
  void (*GetIntegerv)(GLenum name, GLint* values);
  void (*GetDoublev)(GLenum name, GLdouble* values);
  void (*ReadPixels)(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels);
  // Text through display lists.
  void (*ListBase)(GLuint base);
  void (*CallLists)(GLsizei n, GLenum type, const void* lists);
  // Display lists.
  GLuint (*GenLists)(GLsizei range);
  void (*DeleteLists)(GLuint list, GLsizei range);
  void (*NewList)(GLuint list, GLenum mode);
  void (*EndList)();
  void (*CallList)(GLuint list);
  // Evaluators of smooth surfaces.
  void (*Map2d)(GLenum target, GLdouble u1, GLdouble u2, GLint ustride, GLint uorder, GLdouble v1, GLdouble v2,
                GLint vstride, GLint vorder, const GLdouble* points);
  void (*MapGrid2d)(GLint un, GLdouble u1, GLdouble u2, GLint vn, GLdouble v1, GLdouble v2);
  void (*EvalMesh2)(GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2);
  // GLU.
  void (*PickMatrix)(GLdouble x, GLdouble y, GLdouble width, GLdouble height, GLint* viewport);
  void (*Perspective)(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar);
  // GLU quadrics (spheres, cylinders, disks).  The recorder hands out one
  // quadric that is never a real one.
  GLUquadric* (*NewQuadric)();
  void (*DeleteQuadric)(GLUquadric* quadric);
  void (*QuadricNormals)(GLUquadric* quadric, GLenum normals);
  void (*Sphere)(GLUquadric* quadric, GLdouble radius, GLint slices, GLint stacks);
  void (*Cylinder)(GLUquadric* quadric, GLdouble base, GLdouble top, GLdouble height, GLint slices, GLint stacks);
  void (*Disk)(GLUquadric* quadric, GLdouble inner, GLdouble outer, GLint slices, GLint loops);
  // GLU's polygon tessellator (filled character outlines).  The recorder's
  // tessellator never calls back.
  GLUtesselator* (*NewTess)();
  void (*DeleteTess)(GLUtesselator* tess);
  void (*TessCallback)(GLUtesselator* tess, GLenum which, void (*callback)());
  void (*TessProperty)(GLUtesselator* tess, GLenum which, GLdouble value);
  void (*TessNormal)(GLUtesselator* tess, GLdouble x, GLdouble y, GLdouble z);
  void (*TessBeginPolygon)(GLUtesselator* tess, void* data);
  void (*TessBeginContour)(GLUtesselator* tess);
  void (*TessVertex)(GLUtesselator* tess, GLdouble* location, void* data);
  void (*TessEndContour)(GLUtesselator* tess);
  void (*TessEndPolygon)(GLUtesselator* tess);
};

// The table every drawing uses: libGL until another is chosen.
const GlTable& gl();
// Chooses the table (libgl_table() or recorder_table()); the previous one.
const GlTable& use_table(const GlTable& table);
const GlTable& libgl_table();
const GlTable& recorder_table();
bool recording();

// The recorder's lines, oldest first; cleared by clear_recording.
const std::vector<std::string>& recorded_lines();
void clear_recording();
// Appends `text` as a line of its own while the recorder is the table;
// nothing otherwise.
void note(const std::string& text);
// A real as the recorder writes it ("%.6g", "C" locale).
std::string format_real(double value);

// Every library loaded by now stays loaded until the process ends.  Mesa's
// OpenGL driver would otherwise be unloaded when the display closes at the
// end, and the blocks it keeps for the process's life would then read as
// leaks of no known library to the sanitizers' leak check.  Called once an
// OpenGL context has been made.
void keep_loaded_libraries();

// The recorder for the lifetime of the object, then the table before it;
// starts from an empty record.
class Recording {
 public:
  Recording();
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;
  const std::vector<std::string>& lines() const { return recorded_lines(); }
  // The lines without the one-time making of a GLU quadric, which comes with
  // whichever drawing first needs it.
  std::vector<std::string> drawing() const;

 private:
  const GlTable* m_before;
};

}  // namespace ov::platform::glcalls
