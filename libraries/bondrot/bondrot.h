/* Bondrot: rings, rotatable bonds, ring corners and conformer counts of one
 * molecule, and the molecule record that the conformer search shares.
 *
 * This is the one header of the library's C interface and of the record.
 * It is plain C (usable from C and C++).  Integers are 32-bit, reals double,
 * atom and bond indices 0-based, coordinates in Angstrom.
 *
 * Ownership: every pointer marked "owned" holds memory from malloc, calloc,
 * realloc or strdup and is released with free by BR_freeMolecule, so a caller
 * that fills an owned field itself must allocate it the same way.  Pointers
 * marked "into" point at records owned elsewhere in the record.
 *
 * Results: 1 success, -10 failure (BR_selectBR: 1 or 0). */
#ifndef ORVANE_BONDROT_H
#define ORVANE_BONDROT_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define BR_EXPORT __attribute__((visibility("default")))
#else
#define BR_EXPORT
#endif

/* Bond orders. */
enum { BR_SINGLE = 1, BR_DOUBLE = 2, BR_TRIPLE = 3, BR_AROMATIC = 5 };

/* Results. */
enum { BR_OK = 1, BR_FAILED = -10 };

/* Search methods (BRMolecule.method). */
enum { BR_SYSTEMATIC = 1, BR_MONTECARLO = 2 };

/* The cap of every conformer count. */
enum { BR_MAX_CYCLES = 1000000 };

typedef struct BRAtom {
  int atomicNumber;   /* 0 marks a dummy atom, never part of a rotatable bond */
  int atomType;       /* force-field atom type, filled by the conformer search */
  int frozen;         /* frozen flag */
  int value;          /* per-atom value of the conformer search (chirality) */
  unsigned char flags;
  char *label;        /* owned, may be null */
  char *text;         /* owned, may be null: substructure text of the conformer search */
  double x, y, z;     /* Angstrom */
} BRAtom;

typedef struct BRBond {
  int atom1;
  int atom2;
  int rotamers;       /* rotamer count, written by BRToMol */
  int order;          /* 1 single, 2 double, 3 triple, 5 aromatic */
  int searchValue;    /* of the conformer search, -1 at creation */
  unsigned char flags;
  char *text;         /* owned, null at creation: substructure text */
} BRBond;

typedef struct BRConstraint {
  int atoms[4];
  double value;       /* stored unchanged (a torsion in degrees for the search) */
  double second;
} BRConstraint;

typedef struct BRRing {
  int *atoms;         /* owned: the start atom, then the atoms along the ring */
  int atomCount;
  int cornerCount;    /* selected corner count, written by BRToMol, else 0 */
  struct BRRing *partner; /* into rings: the opposite corner's ring of a six-ring, or null */
} BRRing;

/* One node of an atom's list of the bonds that touch it. */
typedef struct BRNeighbour {
  BRBond *bond;              /* into bonds */
  struct BRNeighbour *next;  /* owned */
} BRNeighbour;

/* A DYNCON line of the conformer search's job input: four atoms, an int and
 * three values. */
typedef struct BRDynamicConstraint {
  int atoms[4];
  int kind;
  double values[3];
} BRDynamicConstraint;

typedef struct BRMolecule {
  /* The conformer search's four buffers (owned texts). */
  char *searchBuffer;     /* not used */
  char *jobPath;          /* absolute path of the job's input file */
  char *title;            /* second input line */
  char *chargeLine;       /* third input line: charge and multiplicity */
  unsigned char valueFlags; /* bit 4: the per-atom chirality values are computed */
  char **names;           /* owned list of owned texts: NAMES block */
  int nameCount;
  char **comments;        /* owned list of owned texts: COMMENTS block */
  int commentCount;
  char *keywords;         /* owned: the job's keyword line */

  BRAtom *atoms;          /* owned array */
  int atomCount;
  BRBond **bonds;         /* owned array of owned records */
  int bondCount;
  int topologySet;        /* 1 once the neighbour lists (or atom types) are set */
  BRNeighbour **neighbours; /* owned: atomCount list heads, in bond order; null until built */
  BRRing **rings;         /* owned array of owned records; null until perceived */
  int ringCount;
  BRBond **rotBonds;      /* owned array into bonds: the selected rotatable bonds */
  int rotBondCount;
  int savedConstraintCount; /* the job's constraint count while a trial runs */
  BRRing **cornerRings;   /* owned array into rings: the selected ring corners */
  int cornerRingCount;
  BRAtom **substructureAtoms; /* owned array into atoms: SUBSTRUCTURE atom lines */
  int substructureAtomCount;
  BRBond **substructureBonds; /* owned array into bonds: SUBSTRUCTURE bond lines */
  int substructureBondCount;
  BRConstraint *constraints;  /* owned array */
  int constraintCount;
  BRDynamicConstraint *dynamicConstraints; /* owned array: DYNCON records */
  int dynamicConstraintCount;
  double *secondDerivatives;  /* owned: (3 atomCount)^2 after a frequency run */
  int secondDerivativeCount;

  /* Search options and state of the conformer search. */
  double bestEnergy;      /* kcal/mol of the current geometry; 1e38 means none */
  int optionFlags;        /* 1 MAXCONFS, 2 MAXITR, 4 WINDOW, 8 start temperature, 16 PARTIAL, 32 CONSTRAIN */
  int method;             /* 1 systematic, 2 Monte Carlo, 0 not chosen */
  int searchFlag;         /* 1 for a single-conformer run */
  int maxConformers;      /* MAXCONFS */
  int cycles;             /* MAXITR; 0 = not set */
  double energyWindow;    /* WINDOW, kcal/mol */
  double startTemperature;/* STARTTEMP, K */
  int saveInterval;       /* SAVETEMP, s */
  int searchState;        /* mechanics mode */
  int seed;               /* CONFSEED; 0 or -1: from the clock */
  char **subOptLines;     /* owned list of owned texts: kept SUBOPT lines */
  int subOptLineCount;
  int minAtoms, maxAtoms, maxHits; /* of the SUBOPT block */
  char *searchText;       /* owned buffer of the conformer search */
  char **propInLines;     /* owned list of owned texts: BEGINPROPIN lines */
  int propInLineCount;
  int printLevel;         /* PRINTLEV */
} BRMolecule;

/* A zeroed record with the defaults, nAtoms cleared atoms, nBonds initialised
 * bond records and nConstraints cleared constraints; null when a count is
 * negative or memory runs out. */
BR_EXPORT BRMolecule *BR_createMolecule(int nAtoms, int nBonds, int nConstraints);

/* Releases every owned part and the record; null does nothing. */
BR_EXPORT void BR_freeMolecule(BRMolecule *mol);

/* Set one record, growing the array to index+1 when index is past its end
 * (new records cleared or initialised).  -10, changing nothing, for a null
 * handle, a negative index, no memory, or (BR_setAtom) growth after the
 * neighbour lists were built. */
BR_EXPORT int BR_setAtom(BRMolecule *mol, int index, int atomicNumber, int frozen,
                         const char *label, double x, double y, double z);
BR_EXPORT int BR_setBond(BRMolecule *mol, int index, int atom1, int atom2, int order);
BR_EXPORT int BR_setConstraint(BRMolecule *mol, int index, int atom1, int atom2, int atom3,
                               int atom4, double value, double second);

/* Proposal: per bond its rotamer count (0 = not rotatable), per atom 3 for a
 * flippable ring corner, else 0.  Builds the neighbour lists and rings when
 * missing.  -10 when a bond names an atom outside 0..atomCount-1 (nothing is
 * built), an array is null while its count is not 0, or memory runs out. */
BR_EXPORT int molToBR(BRMolecule *mol, int *bondValue, int *atomValue);

/* Stores a selection: bonds with a non-zero value, rotamer count = value;
 * atoms with a non-zero value start the selected corner rings.  Either array
 * may be null.  The arrays are only read.  -10 for a bad bond atom (before
 * anything is built) or a marked atom that starts no ring (the lists filled
 * so far stay). */
BR_EXPORT int BRToMol(BRMolecule *mol, const int *bondValue, const int *atomValue);

/* Conformers of a systematic search over the selection (mode 1), or the
 * Monte Carlo cycle estimate (other modes); both at most 1000000. */
BR_EXPORT int getCycles(BRMolecule *mol, int mode);

/* cycles when method is not 1 and cycles is not 0, else getCycles(mode = method). */
BR_EXPORT int getCyclesBR(BRMolecule *mol, int method);

/* 2 when the Monte Carlo estimate is below the systematic count, else 1
 * (0 for a null handle). */
BR_EXPORT int getMethodBR(BRMolecule *mol);

/* molToBR then BRToMol on the same arrays, then *method = getMethodBR.
 * 1, or 0 (method unwritten) when either call fails. */
BR_EXPORT int BR_selectBR(BRMolecule *mol, int *bondValue, int *atomValue, int *method);

#ifdef __cplusplus
}
#endif

#endif /* ORVANE_BONDROT_H */
