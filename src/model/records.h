// Records exchanged with the host, laid out exactly as the host was built against them
// (little-endian, natural alignment, 32-bit addresses). Every size and offset is asserted below.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ryxaop/interface.h"

static_assert(sizeof(wchar_t) == 2, "host texts are UTF-16");
static_assert(sizeof(void*) == 4, "the host is a 32-bit program");

namespace ryx {

// One entry of the host's table of loaded libraries; Handle 0 ends the table.
struct TabLibDll {
    wchar_t  Name[17];
    uint16_t align0;
    uint32_t Handle;
    uint32_t Composant;
    uint16_t Operat;
    uint16_t RangCp;
    uint8_t  Divers;
    uint8_t  Activate;
    uint16_t NbrMaxCompo;
    uint16_t NbrCompo;
    uint16_t align1;
};

// One terminal of a component, or one end of a solver record (then Bi/BR/BVal are its link).
struct TBorne {
    int16_t  PosX;
    int16_t  PosY;
    uint32_t Bi;
    uint16_t BR;
    uint8_t  BVal;
    uint8_t  BBtr;
};

struct TLigne {
    int16_t PosX;
    int16_t PosY;
};

struct TDonDll {
    uint32_t Composant;
    uint16_t LgDonDll;
    uint16_t align0;
    uint64_t DnDonDll;
};

// Members of the host's TNotCompo enumeration; a set of them is a 16-bit mask, bit k = member k.
enum TNotCompo : uint8_t { jbOpen, jbMove, jbRota, jbConnect, jbSeparate, jbDelete, jbOne, jbInvers, jbOther };
using TNotCompoSet = uint16_t;
constexpr TNotCompoSet notcompo_bit(TNotCompo m) { return static_cast<TNotCompoSet>(1u << m); }

constexpr int kZoneSlots = 51;

// Parameter zone of one component: 51 slots of 64-bit floats.
struct TZonePar {
    double Dpt[kZoneSlots];
};

constexpr int kTerminals = 61;
constexpr int kLinePoints = 20;
constexpr int kValueTexts = 20;
constexpr int kValueTextLen = 16;
constexpr int kTypeNameLen = 10;

// The schematic side of one component.
struct AComposant {
    uint32_t     RComposant;
    uint16_t     RNumCompo;
    wchar_t      RTypCompo[kTypeNameLen];
    uint16_t     align0;
    int32_t      RX;
    int32_t      RY;
    uint16_t     BX;
    uint16_t     BY;
    uint16_t     PageCompo;
    uint16_t     Rien3;
    uint16_t     RangCompo;
    int16_t      RotationA;
    TNotCompoSet RInterdit;
    uint16_t     RNbBorn;
    TBorne       RBorne[kTerminals];
    TLigne       RBornS[kTerminals][kLinePoints];
    int16_t      Rien2;
    wchar_t      ADonne[kValueTexts][kValueTextLen];
    uint16_t     align1;
    TDonDll      ADonDll[kValueTexts];
    int16_t      RInvers;
    uint8_t      PosText;
    uint8_t      TempTag;
    uint32_t     align2;
    uint64_t     RPtrCompo;
    double       TypeEnvCtrl;
    double       TypeRecCtrl;
    uint16_t     LgPtr;
    uint16_t     RLgPtr;
    uint32_t     align3;
    uint64_t     RPtr;   // address of the component's TZonePar in the low 32 bits
};

// The description of one solver element as linear elements.
struct TTabCompoOp {
    double   R;
    double   C;
    double   L;
    double   Er;
    double   Ir;
    double   Ej;
    double   Ij;
    double   Fq;
    uint16_t TypeLien;
    uint16_t align0[3];
    double   Beta1;
    int32_t  Lien1;
    int32_t  align1;
    double   Beta2;
    int32_t  Lien2;
    int32_t  align2;
};

constexpr int kRecordValues = 10;

// One solver record.
struct RComposant {
    uint32_t RComposant;
    uint16_t RNumCompo;
    uint16_t align0;
    int32_t  AffiCompo;
    int32_t  LienCompo;
    uint16_t RangCompo;
    uint16_t RNbBorn;
    TBorne   RBorne[2];
    int16_t  RABorn[2];
    int8_t   Sens;
    uint8_t  Rien1[3];
    int32_t  Rien2;
    int16_t  Indice;
    uint16_t Rien3[7];
    double   RDonne[kRecordValues];
};

// Kinds of plain element in RComposant.RNumCompo.
enum ElementKind : uint16_t { kReference = 0, kResistor = 2, kCurrentSource = 9, kCapacitor = 10 };

static_assert(sizeof(TabLibDll) == 56 && offsetof(TabLibDll, Handle) == 36 && offsetof(TabLibDll, Composant) == 40 &&
              offsetof(TabLibDll, Operat) == 44 && offsetof(TabLibDll, RangCp) == 46 && offsetof(TabLibDll, Divers) == 48 &&
              offsetof(TabLibDll, Activate) == 49 && offsetof(TabLibDll, NbrMaxCompo) == 50 &&
              offsetof(TabLibDll, NbrCompo) == 52, "TabLibDll layout");
static_assert(sizeof(TBorne) == 12 && offsetof(TBorne, PosY) == 2 && offsetof(TBorne, Bi) == 4 && offsetof(TBorne, BR) == 8 &&
              offsetof(TBorne, BVal) == 10 && offsetof(TBorne, BBtr) == 11, "TBorne layout");
static_assert(sizeof(TLigne) == 4 && offsetof(TLigne, PosY) == 2, "TLigne layout");
static_assert(sizeof(TDonDll) == 16 && offsetof(TDonDll, LgDonDll) == 4 && offsetof(TDonDll, DnDonDll) == 8, "TDonDll layout");
static_assert(sizeof(TZonePar) == 408, "TZonePar layout");
static_assert(sizeof(AComposant) == 6680 && offsetof(AComposant, RNumCompo) == 4 && offsetof(AComposant, RTypCompo) == 6 &&
              offsetof(AComposant, RX) == 28 && offsetof(AComposant, RY) == 32 && offsetof(AComposant, BX) == 36 &&
              offsetof(AComposant, BY) == 38 && offsetof(AComposant, PageCompo) == 40 && offsetof(AComposant, Rien3) == 42 &&
              offsetof(AComposant, RangCompo) == 44 && offsetof(AComposant, RotationA) == 46 &&
              offsetof(AComposant, RInterdit) == 48 && offsetof(AComposant, RNbBorn) == 50 &&
              offsetof(AComposant, RBorne) == 52 && offsetof(AComposant, RBornS) == 784 &&
              offsetof(AComposant, Rien2) == 5664 && offsetof(AComposant, ADonne) == 5666 &&
              offsetof(AComposant, ADonDll) == 6312 && offsetof(AComposant, RInvers) == 6632 &&
              offsetof(AComposant, PosText) == 6634 && offsetof(AComposant, TempTag) == 6635 &&
              offsetof(AComposant, RPtrCompo) == 6640 && offsetof(AComposant, TypeEnvCtrl) == 6648 &&
              offsetof(AComposant, TypeRecCtrl) == 6656 && offsetof(AComposant, LgPtr) == 6664 &&
              offsetof(AComposant, RLgPtr) == 6666 && offsetof(AComposant, RPtr) == 6672, "AComposant layout");
static_assert(sizeof(TTabCompoOp) == 104 && offsetof(TTabCompoOp, C) == 8 && offsetof(TTabCompoOp, L) == 16 &&
              offsetof(TTabCompoOp, Er) == 24 && offsetof(TTabCompoOp, Ir) == 32 && offsetof(TTabCompoOp, Ej) == 40 &&
              offsetof(TTabCompoOp, Ij) == 48 && offsetof(TTabCompoOp, Fq) == 56 && offsetof(TTabCompoOp, TypeLien) == 64 &&
              offsetof(TTabCompoOp, Beta1) == 72 && offsetof(TTabCompoOp, Lien1) == 80 &&
              offsetof(TTabCompoOp, Beta2) == 88 && offsetof(TTabCompoOp, Lien2) == 96, "TTabCompoOp layout");
static_assert(sizeof(RComposant) == 152 && offsetof(RComposant, RNumCompo) == 4 && offsetof(RComposant, AffiCompo) == 8 &&
              offsetof(RComposant, LienCompo) == 12 && offsetof(RComposant, RangCompo) == 16 &&
              offsetof(RComposant, RNbBorn) == 18 && offsetof(RComposant, RBorne) == 20 &&
              offsetof(RComposant, RABorn) == 44 && offsetof(RComposant, Sens) == 48 && offsetof(RComposant, Rien1) == 49 &&
              offsetof(RComposant, Rien2) == 52 && offsetof(RComposant, Indice) == 56 && offsetof(RComposant, Rien3) == 58 &&
              offsetof(RComposant, RDonne) == 72, "RComposant layout");
static_assert(notcompo_bit(jbMove) + notcompo_bit(jbDelete) == 34, "TNotCompo set bits");

}  // namespace ryx
