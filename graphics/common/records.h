// The records Isosurf's driver and its grid kernels share: one parsed
// request with its operands, one graphical object (a grid or a surface), one
// molecule of the archive and its named density matrices.
//
// Lengths are bohr and grid values single precision throughout; only the
// files carry Angstrom.  Counts that the graphics files store as 32-bit
// integers stay int32_t; every size product (nx * ny * nz, point count times
// components) is formed in 64 bits.  Arrays are owned vectors: an empty
// vector is an array the record does not have.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov::graphics {

// Request flag bits (graphics_request::flags).
inline constexpr uint32_t kRequestList = 0x1;              // READSURFACE without SURFACE or VOLUME
inline constexpr uint32_t kRequestGridBased = 0x2;         // SURFACE or VOLUME
inline constexpr uint32_t kRequestSurface = 0x4;           // SURFACE
inline constexpr uint32_t kRequestProperty = 0x8;          // PROPERTY
inline constexpr uint32_t kRequestDual = 0x10;             // DUAL: surfaces at +value and -value
inline constexpr uint32_t kRequestVolume = 0x20;           // VOLUME
inline constexpr uint32_t kRequestWriteVolume = 0x40;      // WRITEVOLUME
inline constexpr uint32_t kRequestEstimateNormals = 0x80;  // EXACT not given
inline constexpr uint32_t kRequestTextFormat = 0x100;      // "ascii" in WRITEVOLUME or WRITESURFACE
inline constexpr uint32_t kRequestWriteSurface = 0x200;    // WRITESURFACE

// Operand roles (request_operand::role).
inline constexpr int32_t kRoleSurface = 1;   // operand of SURFACE / VOLUME
inline constexpr int32_t kRoleProperty = 2;  // operand of PROPERTY
inline constexpr int32_t kRoleList = 4;      // point set of a list request

// Operand kind bits (request_operand::kind).
inline constexpr int32_t kKindDensity = 1;
inline constexpr int32_t kKindOrbital = 2;
inline constexpr int32_t kKindPotential = 4;
inline constexpr int32_t kKindLabel = 8;
inline constexpr int32_t kKindLocalIonization = 16;
inline constexpr int32_t kKindLipophilicity = 32;
inline constexpr int32_t kKindDensityVariant = 64;  // "fdensity"
inline constexpr int32_t kKindGradient = 512;
inline constexpr int32_t kKindLipoVariant1 = 1024;
inline constexpr int32_t kKindLipoVariant2 = 2048;
inline constexpr int32_t kKindLipoVariant3 = 4096;
inline constexpr int32_t kKindLipoVariant4 = 8192;
inline constexpr int32_t kKindExtrema = 16384;
inline constexpr int32_t kKindSurfaceFunction = 1048576;  // van der Waals or solvent-accessible

// Spin sets of the density family (request_operand::spin_or_orbital).
inline constexpr int32_t kSpinSetTotal = 4;
inline constexpr int32_t kSpinSetSpin = 8;

// Subkinds (request_operand::subkind).
inline constexpr int32_t kSubkindAlpha = 1;  // orbital spin; also local ionization, lipophilicity
inline constexpr int32_t kSubkindBeta = 2;
inline constexpr int32_t kSubkindWaveFunctionPotential = 3;
inline constexpr int32_t kSubkindPolarization = 5;
inline constexpr int32_t kSubkindPotentialAndPolarization = 6;
inline constexpr int32_t kSubkindAtomicCharges = 7;

// Operators between one operand and the next (request_operand::op).
inline constexpr int32_t kOpNone = 0;
inline constexpr int32_t kOpSum = 1;
inline constexpr int32_t kOpDifference = 2;
inline constexpr int32_t kOpProduct = 3;
inline constexpr int32_t kOpQuotient = 4;
inline constexpr int32_t kOpLocalCorrelation = 5;
inline constexpr int32_t kOpLocalSimilarity = 6;

// Geometry kinds and the value layout of graphical_object.
inline constexpr int32_t kGeometryGrid = 1;
inline constexpr int32_t kGeometryPoints = 2;  // surface, or a point set read from a list file
inline constexpr int32_t kValuesPerPoint = 2;  // one float per point in `values`

// Result codes of the request-level routines.
inline constexpr int kDone = 0;
inline constexpr int kFailMemory = 2;       // memory, or an object that is not in the list
inline constexpr int kFailMissing = 3;      // missing grid, surface or data; mismatched grids
inline constexpr int kFailEmptyRange = 5;   // grid creation only

// A grid or a surface.  Grid point (i, j, k) is index (k * ny + j) * nx + i:
// x fastest, then y, then z.
struct graphical_object {
  int32_t geometry_kind = 0;  // kGeometryGrid or kGeometryPoints
  int32_t value_layout = 0;   // kValuesPerPoint for every object the system makes
  std::optional<std::string> label;  // name later requests find it by
  int32_t point_capacity = 0;        // equals point_count for every object made
  int32_t point_count = 0;           // grid: nx*ny*nz; surface: vertices
  float xmin = 0, xmax = 0, ymin = 0, ymax = 0, zmin = 0, zmax = 0;  // grid box, bohr
  float dx = 0, dy = 0, dz = 0;                                      // grid steps, bohr
  int32_t nx = 0, ny = 0, nz = 0;                                    // grid point counts
  std::vector<float> x, y, z;     // point coordinates, bohr
  std::vector<float> gx, gy, gz;  // gradient at a grid point, or normal of a vertex
  std::vector<float> values;      // one value per point
  int32_t mesh_entry_count = 0;   // length of `meshes`
  // Points of each mesh in order; a mesh is a triangle strip of 3 to 6
  // points, stored mesh after mesh and never shared between meshes.
  std::vector<int32_t> meshes;

  // nx * ny * nz in 64 bits.
  int64_t grid_size() const { return int64_t{nx} * ny * nz; }
};

// A named density matrix: nbf(nbf+1)/2 floats, lower triangle row by row,
// element (i, j) with j <= i (from 0) at i(i+1)/2 + j.
struct density_entry {
  std::optional<std::string> name;
  std::vector<float> matrix;
};

// The surface functions' atom cells (graphics/grid/surfaces.h).
struct SortedAtomGrid;

// One molecule of the archive (filled by the archive reader, extended by the
// density-matrix builder).  Reals are single precision.
struct molecule_record {
  int32_t atom_count = 0;
  int32_t basis_count = 0;  // nbf; below 1: no usable wave function
  int32_t shell_count = 0;
  int32_t primitive_count = 0;
  int32_t charge = 0;
  int32_t multiplicity = 0;
  int32_t orbital_count = 0;        // molecular orbitals stored
  int32_t model_kind = 0;           // 1 wave function, 2 mechanics (no basis or orbitals)
  int32_t semiempirical_kind = -1;  // 0 MNDO/MNDOD basis, 1 AM1, 2 PM3/PM3D, -1 otherwise
  int32_t open_shell = 0;           // 1 for an unrestricted wave function
  int32_t alpha_electrons = 0;      // occupied alpha (closed shell: doubly occupied) orbitals
  int32_t beta_electrons = 0;       // occupied beta orbitals (open shell)
  float energy_first = 0, energy_second = 0;  // the archive's energy section
  std::string name;                           // the job base path; requests select by it
  std::vector<int32_t> core_charges;          // one per atom
  std::vector<int32_t> atomic_numbers;        // one per atom
  std::vector<float> coordinates;             // x, y, z per atom, bohr
  // Atomic-charge sets and radii of the property archive (empty: absent).
  std::vector<float> chelp_charges, mulliken_charges, npa_charges, mm_charges;
  std::vector<float> mm_vdw_radii;
  std::vector<int32_t> shells;       // five per shell: type, primitives, first primitive, atom, pure flag
  std::vector<int32_t> atom_shells;  // two per atom: first shell (from 1, 0 none), shell count - 1
  std::vector<float> exponents;      // one per primitive
  std::vector<float> contractions;   // four per primitive
  std::vector<float> alpha_energies, beta_energies;  // nbf each
  std::vector<float> alpha_orbitals, beta_orbitals;  // C(i, k): nbf per orbital, orbital after orbital
  std::vector<float> post_hf_density, post_hf_beta_density;  // packed lower triangles (empty: none)
  // Named density matrices in the order made.  Operands point at entries,
  // so each lives in its own allocation.
  std::vector<std::unique_ptr<density_entry>> density_entries;
  int32_t max_core_atomic_number = 0;  // largest atomic number whose core charge differs (0 none)
  int32_t print_level = 0;             // PRINTLEV= of the job's keyword lines
  std::string method;      // method word of the archive's job line (at most 31 characters)
  std::string basis_name;  // basis word of the archive's job line (at most 31 characters)
  // Built by the first surface-function term of the molecule and kept for
  // the later ones while the molecule lives.
  std::shared_ptr<SortedAtomGrid> sorted_atoms;

  int32_t density_entry_count() const { return static_cast<int32_t>(density_entries.size()); }
};

// One term of a request expression (zeroed at creation).
struct request_operand {
  int32_t role = 0;  // kRoleSurface, kRoleProperty or kRoleList
  int32_t kind = 0;  // kKind* bits
  // Density family and others: kSpinSetTotal or kSpinSetSpin; orbital kinds:
  // the orbital number.
  int32_t spin_or_orbital = 0;
  int32_t subkind = 0;
  // Charge set (2 to 5) for kSubkindAtomicCharges; 0 van der Waals or 1
  // solvent-accessible for surface functions; the extrema number.
  int32_t option = 0;
  int32_t op = kOpNone;  // operator between this operand and the next
  molecule_record* molecule = nullptr;  // not owned
  density_entry* density = nullptr;     // not owned: an entry of molecule->density_entries
  std::optional<std::string> label;     // label of a label reference
  graphical_object* list_object = nullptr;  // point set of a list request; an entry of the object list
};

// One created request.
struct graphics_request {
  uint32_t flags = 0;  // kRequest* bits
  int32_t failed = 0;  // 1 when creating or processing the request failed
  // Grid box, bohr; all six 0: computed from the molecule at processing.
  float xmin = 0, xmax = 0, ymin = 0, ymax = 0, zmin = 0, zmax = 0;
  float resolution_x = 0, resolution_y = 0, resolution_z = 0;  // grid steps, bohr (always equal)
  float value = 0;   // iso-value of the surface
  float cutoff = 0;  // largest value written to a volume file
  float size = 0;    // box margin as a multiple of each atom's van der Waals radius
  std::optional<std::string> label;  // name of the result grid
  std::string tag;                   // tag of the request's graphics file
  std::optional<std::string> volume_file;   // WRITEVOLUME
  std::optional<std::string> surface_file;  // WRITESURFACE
  // The role-1 operands in expression order, or one role-4 operand; then the
  // role-2 operands in expression order.  The operand count is its size.
  std::vector<std::unique_ptr<request_operand>> operands;
  graphical_object* result = nullptr;  // the grid processing made; an entry of the object list

  int32_t operand_count() const { return static_cast<int32_t>(operands.size()); }
};

// Van der Waals radii for boxes, Angstrom, by atomic number 0 to 86 (entry 0
// is 0; the archive reader refuses atomic numbers above 86).
inline constexpr int kRadiusTableSize = 87;
extern const std::array<double, kRadiusTableSize> kBoxRadiusAngstrom;

// Bohr per Angstrom used for the boxes.
inline constexpr double kBohrPerAngstrom = 1.8897259885789233;

}  // namespace ov::graphics
