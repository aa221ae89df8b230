// The strategy driver of one automatic nesting pass: TUtilStrategy holds every piece of state a
// nesting iteration needs (the job's parts and plates, the task statistics and classification,
// the heuristic and mode codes, the current plate and the decision in hand, strips, background
// workers and their results, progress bookkeeping) and runs one iteration (DoAutoNest): order the
// parts, walk the plates, treat the shapes one by one, register the layout as a result. The
// concrete placement (the scatter placement) implements the three abstract operations and reads
// the fields directly, as the job driver does between iterations.
//
// Contract of the unit:
// - Threads. Everything runs on the job driver's thread. Background workers may read the task's
//   parameters, FSortedParts or a copy of the part order taken on the driver's thread
//   (PartsSnapshot), never FParts itself, which the nest order sorts in place. They reach the add
//   strategy through the atomic FAddStrategy, loaded once per closure, which the destructor
//   clears. FGoBreak, FIteratedCount and the status integers of the single-shape searches are
//   atomics; no lock guards them.
// - Freeing. The destructor first sets every stop flag (FGoBreak, the rectangle packers' and the
//   column generation's terminate flags, the block nester's terminate flag and the circle
//   packer's class stop) and then joins every worker, so freeing waits for all of them and no
//   worker is left behind. A constructor that fails (a stop inside the shape analysis it runs)
//   does the same with what it had started and made before the error passes on.
// - One iteration. The closing steps of DoAutoNest (progress, result registration, thread
//   handling, resets of the codes) run exactly once per call, however it ends. An exception of
//   the iteration is written to the error log with the iteration, plate, placed count and part
//   index, marks the status with rsNestError, lets the closing steps run and then leaves
//   unchanged; a failure of a closing step meanwhile is only logged.
// - Ratios over a zero total (the rectangle share of the classification, the average part
//   ratio, the rectangle hull share) are 0; a task without plates has no key part. An empty part
//   list ends the iteration at its first plate. With no current plate (a start index at or past
//   the plate count) an iteration is complete when no shape has amount left.
// - Seams. The calls that belong to placement, registration, block and strip nesting, worker
//   threads and learning are virtual members that call into those subsystems; a subclass, such
//   as a test double, may override them. TotalRectArea answers the area of the job's shared
//   rectangle form (with its gap), WaitForILP and FinalizeILP stop, join and free the block
//   integer-program thread (TBlockILPThread).
// - Progress templates come from the parameters and are filled with FillFirstInt, never used as
//   formats.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "containers/Dictionary.h"
#include "containers/GroupSet.h"
#include "containers/OwnValueDic.h"
#include "engine/ArrayInfo.h"
#include "blocknest/SharedRecords.h"
#include "jobmodel/results/BestResult.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/results/NestResult.h"
#include "jobmodel/results/NestTypes.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/geometry/IntPath.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"
#include "platform/nfp/CoedgeInfo.h"
#include "platform/nfp/NFPTypes.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/FHeap.h"
#include "platform/rtl/Thread.h"
#include "regular/Regular90.h"
#include "special/Special90.h"
#include "strategy/results/NestedOption.h"
#include "strategy/results/ResultTree.h"

namespace quorvan {

class TAddStrategy;
class TCoedgeChooser;
class TUdfGroupList;
class TGroupCluster;
class TGroupClusterDict;
class TNestGeometricPack;
class TNestDocument;
class TNestingTaskInfo;
class TNestPart;
class TNestPartGroup;
class TFreeRotGroup;
class TNestPlate;
class TNestPlates;
class TResultManager;
// Come with the multi-plate worker threads, the block lists and the preset placements.
class TMultiRectNestThread;
class TMultiCircleNesterThread;
class TSizeKeyBlockDict;
class TNestPartBlock;
class TNestPartBlockList;
class TNestedPartParamList;

// The nester classes the single-shape searches and the diagnostic run create; a test puts its
// fakes here.
struct TSingleNesterClasses {
  TRegularNesterClass Regular90;
  TRegularNesterClass RegularArbitrary;
  TSpecialNesterClass Special90;
  TSpecialNesterClass SpecialArbitrary;
};
// The real nesters.
TSingleNesterClasses DefaultSingleNesterClasses();

// Flags indexed by a byte code.
using TBoolArray = std::array<bool, 256>;

// Common-edge groups of placed parts.
using TCoedgeGroupList = TGroupList<TGroup<TNestedPart*>>;

// The score of one candidate placement.
struct TSchemeInfo {
  std::int32_t CurrAMount = 0;
  double AbsHeight = 0.0;
  double AvgHeight = 0.0;
  double NestAngle = 0.0;
  bool FillHoleNest = false;
  bool NFPHasHole = false;
};

class TUtilStrategy {
 public:
  TUtilStrategy(TNestDocument* ANestDoc, TAddStrategy* AAddStrategy, const TNestingTaskInfo* ANestingTask);
  virtual ~TUtilStrategy();
  TUtilStrategy(const TUtilStrategy&) = delete;
  TUtilStrategy& operator=(const TUtilStrategy&) = delete;

  // --- The three abstract operations (the concrete placement implements them) ---
  // Translations (one per copy) of the shape at the angle (degrees) inside FCurrNfps; empty for no
  // position. Count is the number of copies wanted (an upper bound; -1: amount left / plate
  // ratio); a non-empty Transes asks for a position other than its first translation.
  virtual TVPoint2DList DoScatterNest(TArrayInfo& ArrayInfo, TNestPartShape* Shape, double Angle, std::int32_t Count,
                                      const TVPoint2DList* Transes) = 0;
  virtual bool SchemeEvaluate(TNestPartShape* Shape, double Angle, const TVPoint2DList& Transes,
                              TSchemeInfo& Info) = 0;
  virtual bool GroupSchemeEvaluate(TNestPartGroup* Group, double Angle, const TVPoint2DList& Transes,
                                   TSchemeInfo& Info) = 0;

  // --- One iteration ---
  TAutoNestResultStatus DoAutoNest(std::int32_t StartIdx);
  // Whole seconds since the start of the current (or last) iteration, rounded half to even.
  std::int64_t DoAutoNestTime() const;

  // --- Nest order ---
  // Orders FParts for the iteration; on the first iteration the shapes whose classification is
  // still deferred (TNestPartShape::FeatureDeferred) then go after the others (DeferredShapesLast).
  void DealNestOrder();
  // Moves the shapes whose classification is deferred behind the others, each side in its order,
  // within every run of equal nest priority when NestPriority >= 0 (else in the whole list); clears
  // FSorted when a shape moved. Nothing moves when no shape is deferred.
  void DeferredShapesLast();
  void DealPlateNestOrder();

  // --- Heuristic codes and modes ---
  void SetSelectionStrategy(std::uint8_t Code);
  void SetHeuristics(std::uint8_t First, std::uint8_t Other);
  void SetHeuristics(std::uint8_t Order, std::uint8_t Select, std::uint8_t Place);
  void SetSelectionUsedFlag(std::uint8_t Code, bool Flag);
  void StopSelection3Nest();
  void UseRectArrayMode(std::uint8_t Mode);
  bool IsRectArrayModeUsed(std::uint8_t Mode) const { return FArrayModeUsedFlag[Mode]; }
  std::int32_t SingleRectModeUsed() const;
  bool UsingSpecialRectArrayMode() const;
  bool IsRectBlockFirstMode() const;
  void SetCurrPlateRectArray();

  // --- Stop test, replay and accessors ---
  bool NeedGoBreak();
  TResultTree* UseGoodNode(std::int32_t i);
  std::int32_t AllowRot() const { return FNestParam.AngleStep; }
  std::int32_t RotStep() const { return FNestParam.RotStep; }
  std::int32_t Rot2Angle(std::int32_t i);
  TResultManager* NestTree() const;
  std::int32_t GetNestIteration() const { return FIteratedCount.load() + FAutoNestCount; }
  double LeastWidth() const;

  // --- Scatter placement: nesting angle ---
  // Angle (degrees) turned by the offset of the driver's regular mode for a part (FUseRegular 1:
  // the part's regular angle when it has a regular pack and an angle below 360; 2: the equivalent
  // angle of its group cluster; 3: FSel7StartAngle; otherwise FScatterAttachAngle when
  // FStartSelection3 is set and it is not 0), wrapped into [0, 360). Other shapes get no offset.
  double GetNestAngle(double Angle, TNestPartShape* Shape);

  // --- Plate geometry and bookkeeping ---
  void UpdateCurrentPlateSize();
  double CurrPlateRemWidth() const { return FCurrPlateWidth - FLastLineRight; }
  double CurrRemnantWidth() const { return FCurrPlateBnd.xmax - FLastLineRight; }
  double CurrPlateRemHeight() const;
  void SetNestedLine(double X) {
    if (X > FLastLineRight) FLastLineRight = X;
  }
  void RenewYHeight();
  double GetUpdatedBottom(std::int32_t Angle);
  bool EmptySpace(const TRect2D& Rect);
  void UpdateUnionBound(TNestPartShape* Shape, double Angle, const TVPoint2DList& Trans);
  static bool IsYAlignArray(const TVPoint2DList& Trans);
  void ResetPlateRatio();
  void UpdateOnePlateRate(std::int32_t Idx, double Rate);
  bool TryRemBad(TNestPartShape* Shape, TNestPlate* Plate) const;
  bool RenewBetterResults0(const TPaths& Paths, TNestPartShape* Shape, std::int32_t Angle, double& Best,
                           TVPoint2DList& Trans);

  // --- Progress and test log ---
  void UpdateProgress(bool Force);
  void CodeSiteNestEnter(std::int32_t PlateIdx);
  void CodeSiteNestInfo(TNestPartShape*, std::int32_t) {}

  // A copy of the current part order for a worker, taken on the driver's thread.
  TNestPartShapes PartsSnapshot() const { return FParts->Copy(); }

  // --- Treating and placing one part ---
  // The treatment code of one shape on the current plate: 0 stop, 1 finished or set aside, 2 fewer
  // copies than plate copies, 3 cannot be placed, 4 plate full for it, 5 no scheme, 6 not treated.
  // Placed receives the parts this call added to FCompleteCount (left alone by most entry
  // filters); PartEnough is set before each placement try. The mode bytes it changes
  // (FTreatMode, FUseRectArray) are restored, and FStartSelection3 cleared, on every way out.
  virtual std::int32_t TreatOnePart(TNestPartShape* Shape, std::int32_t& Placed, bool& PartEnough);
  // One decision for the shape, carried out and registered: the decision index (>= 0), -1 plate
  // overfull or no room, -2 no exception placement, -3 empty scheme (or a failure inside the
  // placement, logged), -4 placed at a free angle, -5 the shape steps aside. FCompleteCount moves
  // only by the parts registration took.
  virtual std::int32_t TryPlaceOnePart(TNestPartShape* Shape, std::int32_t Tries);
  // --- Treating and placing one group ---
  // The treatment code of one user-defined group on the current plate: 0 stop, 1 fewer copies than
  // plate copies, 3 cannot be placed (or a turn placed nothing), 6 found colliding (only outside
  // treat mode 1). Enough is set in every turn that reaches the placement.
  virtual std::uint8_t TreatOneGroup(TNestPartGroup* Group, bool& Enough);
  // One decision for the group, carried out and registered: the committed orientation index
  // (0 to 3), -1 none committed (or a failure inside the placement, logged), -3 empty scheme.
  // FCompleteCount moves only by the parts registration took.
  virtual std::int32_t TryPlaceOneGroup(TNestPartGroup* Group);
  // The copies of the group at orientation i (0 or 1) on the current plate appended to List,
  // unscored: i on success, -1 nothing tried, -2 no feasible region. Leaves FActGroup, _nestangle
  // and _nestAmount for the caller's scoring.
  virtual std::int32_t ChooseGroupLocation(TNestPartGroup* Group, std::int32_t i, TVPoint2DList& List);
  // ChooseGroupLocation guarded by the group's memory of orientations without room, scored and,
  // when accepted, committed (Decided := i). Answers ChooseGroupLocation's result, -1 when skipped.
  virtual std::int32_t TryGroupRotation(TNestPartGroup* Group, std::int32_t i, std::int32_t& Decided);
  // Placement through a simplified outline (mode 1 the pack's box, 3 the part's outer contour);
  // the rotation index of the best placement, -1 none, -2 not a treat mode for the shape.
  std::int32_t ExceptionTreat(TNestPartShape* Shape, TVPoint2DList& Transes, std::int32_t Mode, std::int32_t RotIdx);
  TVPoint2DList ChooseLeftAnchors(TNestPartShape* Shape, std::int32_t Angle, const TPaths& Paths);
  bool ActiveExitTreat(TNestPartShape* Shape);
  static double AverageRight(double Offset, const TVPoint2DList& Transes);
  void LearnFromPlacePart();
  void LearnFromCurrDecide();
  std::int32_t CalcCurrentPlateMaxRatio();
  bool CanUseRectArray12(TNestPart* Part);
  std::int32_t CalcNewPlaceCaseIfExist(const TPaths& Paths, TNestPartShape* Shape, double Angle, TPoint2D& Point);
  bool CalcStartAngle(TNestPartShape* Shape);
  // The strip and right-fit choices (UtilStrategyStripChoice.cpp) answer FDecideShape (the
  // right-fit choice the placed group, or nil) and set Index to 0 when they decided; the free-angle
  // nest (UtilStrategyArbitrary.cpp) answers the angle, -1 or -2. The suite count is the suite
  // calculator's. The smart rotation answers the start turn (true) and sets
  // FScatterAttachAngle and FRotateSymAngle. The cluster queries answer from the add strategy's
  // group clusters (no cluster: no group).
  // The group choice (UtilStrategyGroupChoice.cpp): the part's cluster groups at two orientations
  // each; the index receives the orientation of a committed try. The other-part and rectangle-
  // array choices answer the committed shape or nil; the temporary-group choice answers
  // FDecideShape (nil for a nil group) with the index -1 unless it committed (0).
  virtual void ChoosePartGroup(TNestPartShape* Shape, std::int32_t& Index);
  virtual TNestPartShape* ChooseOtherGroup(TNestPartShape* Shape, std::int32_t& Index);
  virtual TNestPartShape* ChooseGroupRectArray(TNestPartGroup* Group, std::int32_t& Index);
  virtual TNestPartShape* ChooseTempGroup(TNestPartGroup* Group, std::int32_t& Index);
  virtual TNestPartShape* ChooseNestStrip(TNestPartShape* Shape, std::int32_t& Index);
  virtual TNestPartShape* ChooseBestFitStrip(std::int32_t& Index);
  virtual TNestPartShape* ChooseRightFitGroup(TNestPartShape* Shape, std::int32_t& Index);
  virtual double TryArbitraryNest(TNestPartShape* Shape, std::int32_t Tries);
  virtual std::int32_t CalcCurrentSuite();
  virtual bool GetSmartRotation(TNestPartShape* Shape, std::int32_t Step, std::int32_t InitialAngle,
                                std::int32_t& Angle);
  virtual void ClusterResetNestStatus(TNestPartShape* Shape);
  virtual TNestPartGroup* ClusterEquivalentGroup(TNestPartShape* Shape);
  virtual TNestPartGroup* ClusterBestArrayGroup(TNestPartShape* Shape);
  virtual TNestPartGroup* ClusterFirstRegularGroup(TNestPartShape* Shape);
  // The closing of a carried-out scheme: parts the tree took stay the tree's; the others are
  // freed with the list, or move to FOrphanSchemeParts while the plate's common-edge record may
  // name them (NamedByCoedge).
  void ReleaseScheme(TNestedParts& Scheme, bool NamedByCoedge);
  // Body of a placement with its closing step run once on every way out: a failure before the
  // registration starts (InRegistration still false) is logged as What() and its text and
  // answers Failed; any other failure passes on after the closing step.
  static std::int32_t RunPlacement(const std::function<std::int32_t()>& Body, const std::function<void()>& Closing,
                                   const bool& InRegistration, std::int32_t Failed,
                                   const std::function<std::string()>& What);
  // Parts of failed placements that the plate's common-edge record may still refer to; freed with
  // the strategy.
  std::unique_ptr<TNestedParts> FOrphanSchemeParts = std::make_unique<TNestedParts>(true);
  // --- Registration, loss and schemes (with the holes filled into a scheme) ---
  // Registration: the decided placement goes onto the plate, becomes a node of the result tree
  // keyed by its loss, and moves the plate bookkeeping on. An exception leaves the plate, the
  // tree and the bookkeeping as they were and passes to the caller.
  void RegisterResults(TNestPlate* Plate, TNestedParts& Parts);
  void RegisterOldParts(TNestPlate* Plate, const TNestedParts& Parts);
  // While set, called at the end of every registration, when the plates hold the layout of the
  // result tree's current node (the job driver hands the first iteration's layout over this way,
  // so that a stop while it runs loses nothing it placed). It must not raise.
  std::function<void()> FOnRegistered;
  // The loss of the decision in hand; may raise the loss of the previous node (into _d2).
  double LostEvaluate(const TNestedParts& Parts);
  // The placed parts of every copy of the decision (FTranses); a colliding copy, or copies
  // overlapping each other, empty the scheme and mark the shape in FIllegalList. Groups may be
  // null. Answers 0.
  std::int32_t GenerateNestScheme(TNestPartShape* Shape, double Angle, TNestedParts& Parts, TCoedgeGroupList* Groups);
  std::int32_t GenerateNestScheme(TNestPartShape* Shape, double Angle, TNestedParts& Parts,
                                  TCoedgeGroupList& CoedgedGroups) {
    return GenerateNestScheme(Shape, Angle, Parts, &CoedgedGroups);
  }
  // Shifts the copies onto a common cut line with placed parts (true) and records the common-cut
  // groups of the plate either way.
  bool TryCoedgeNest(TNestPartShape* Shape, double Angle, TNestedParts& Parts);
  // The schemes of the further translation lists, appended; answers the number of lists.
  std::int32_t DealWithOtherTranses(TNestPartShape* Shape, double Angle, TNestedParts& Parts);
  // Hole filling of the scheme's parts; hosts filled − 1 (-1 none).
  std::int32_t TryFillCurrHoles(TNestPartShape* Shape, double Angle, TNestedParts& Parts);
  std::int32_t TryFillNestedParts(TNestedParts& Parts);
  // What the registration and the schemes read of a part block.
  struct TBlockFacts {
    double Lost = 0.0;
    double UsageRate = 0.0;
    bool MultiRect = false;
    bool Commoned = false;
    bool HasCoedgeGroups = false;
    std::int32_t BlockType = -1;
    std::int32_t CutRatio = 1;
  };
  // Blocks, user-defined groups and holes (virtual, so test doubles can stand in). The part-block
  // members are in UtilStrategyBlocks.cpp. The hole-filling thread is the registry's; the
  // hole-filled groups of a shape are a copy of its cluster's list taken under the cluster's read
  // lock, and the filled parts come from the THoleFilledBlock's own operations. The common-edge
  // lines come from the common-edge calculator of the process-wide factory (the engine's
  // calculator unless a test installs another).
  virtual bool GetBlockFacts(TNestPartShape* Shape, TBlockFacts& Facts);
  virtual void GenerateBlockWithCoedge(TNestPartShape* Block, TNestPlate* Plate, const TPoint2D& Trans, double Radian,
                                       TNestedParts& Parts, TCoedgeGroupList& Groups);
  virtual std::int32_t PlaceRegisterBlock(TNestPartShape* Block, bool Flag);
  virtual TNestPartShape* GenerateBlockFromPlate(TNestPlate* Plate, const TCoedgeGroupList& Groups);
  virtual bool IsUdfGroup(TNestPartShape* Shape);
  // A strip group's own direction and common-cut groups (false / nil for any other shape).
  virtual bool StripAlignX(TNestPartShape* Shape);
  virtual const TCoedgeGroupList* StripCoedgeGroups(TNestPartShape* Shape);
  // The legal common-edge placements of the pack near the box, then the illegal ones, in Lines;
  // answers the number of legal ones.
  virtual std::int32_t CalcCoedgeLines(TNestGeometricPack& Pack, const TRect2D& SearchBox,
                                       std::unique_ptr<TAutoCoedgeInfoPack>& Lines);
  virtual bool HoleFillingThreadExists();
  virtual std::vector<TNestPartGroup*> GetHoleFilledGroups(TNestPartShape* Shape);
  virtual bool IsHoleFilledBlock(TNestPartGroup* Group);
  virtual std::int32_t CalcAmountByFilledParts(TNestPartGroup* Block, const TShapeCountDict& Amounts);
  virtual void GenerateFilledParts(TNestPartGroup* Block, const TPoint2D& Trans, double Radian, TNestedParts& Parts,
                                   TCoedgeGroupList& Groups);
  // --- Seams: strips, options, user-defined groups ---
  virtual bool TryFillCurrPlate();
  // Replays a stored option on the current plate (see UtilStrategyOption.cpp); answers
  // FDecideShape afterwards. The option at FUseOption is deleted on every way out.
  virtual TNestPartShape* NestUseOption(TNestedOption* Option);
  // The common-edge try and the registration of the decision's placed parts (FCoedgedGroups is
  // freed); answers the parts the plate took, which FCompleteCount counts.
  std::int32_t RegisterReplayed(TNestedParts& Parts);
  // Treats the job's user-defined groups first on the current plate (null: none).
  virtual void TryUdfGroupsFirst(TUdfGroupList* Groups);
  virtual void MarkStripsNotNested();
  virtual bool IsStripGroup(TNestPartShape* Shape);
  // --- Strip generation (UtilStrategyStrips.cpp) ---
  // The common-edge mode of strips (0, 1, 2, 3 or -1) and the strip gap (0 in mode 2).
  std::int32_t StripCoedgeMode() const;
  double StripGap() const;
  // The job-wide strips (their count); a second call keeps the former strips owned until the
  // strategy ends and rebuilds the shape map and the Y-aligned list.
  std::int32_t CalcNestStrips();
  // Strips of one long part with others after a finished plate (the number added).
  std::int32_t CalcExtraStrip(TNestPartShape* Part, TNestPlate* Plate);
  // Pair strips beside the key part (the count now stored for it, 0 when nothing was made).
  std::int32_t CalcKeyPartStrips(TNestPlate* Plate);
  // Pair strips for the free region beside the option, sorted by score; null for none.
  std::unique_ptr<TNestPartGroupList> CalcOptionFitStrips(TNestedOption* Option);
  // The bench switches (on by default): off, the strip generators make nothing / the free-angle
  // fill of the plate remainder answers -1.
  static void SetStripsEnabled(bool Enabled);
  static bool StripsEnabled();
  static void SetFreeAngleFillEnabled(bool Enabled);
  static bool FreeAngleFillEnabled();
  // --- Block modes (UtilStrategyBlockModes.cpp, UtilStrategyBlockFills.cpp) ---
  virtual std::int32_t GetBlockTypeByMode();
  // The best multi-plate block of the set (Blocks, or the set's dictionary when null) on the
  // current plate; Flag: the repeat check. The plate argument is not read.
  virtual std::int32_t NestUseMultiBlock(TNestPlate* Plate, std::int32_t BlockType, TSizeKeyBlockDict* Blocks,
                                         bool Flag);
  virtual std::int32_t NestUseMultiCircleBlock(TNestPlate* Plate, std::int32_t Nester);
  virtual std::int32_t NestUseRectBlock(TNestPartShape* Shape);
  virtual std::int32_t NestUseCircleBlock(TNestPartShape* Shape);
  virtual std::int32_t NestUseSingleSpecialBlock(std::int32_t BlockType, bool Fill);
  // A single block of the shape laid on the current plate (EmptyPlate: the plate is taken as
  // empty); answers -1 whatever it placed.
  virtual std::int32_t NestUseSingleRectBlock(TNestPartShape* Shape, bool EmptyPlate);
  virtual std::int32_t NestUseSingleCircleBlock(TNestPartShape* Shape, bool EmptyPlate);
  virtual std::int32_t NestUseBestSingleBlock(bool Fill, double Ratio);
  virtual std::int32_t NestUseNotFullBlockFill(std::int32_t BlockType, bool Flag);
  virtual std::int32_t NestUseBestSingleBlockFill();
  virtual std::int32_t NestUseASingleBlock(std::int32_t BlockType);
  virtual std::int32_t NestCircleInCircle(TNestPartShape* Shape, bool Flag);
  virtual TSizeKeyBlockDict* GetBlocksByType(std::int32_t BlockType);
  virtual std::int32_t BlockDictCount(TSizeKeyBlockDict* Blocks);
  virtual bool IsUsedInRemBlocks(TNestPartShape* Shape, std::int32_t BlockType);
  virtual std::int32_t BlockCutRatio(TNestPartShape* Block);
  virtual bool BlockUsesPart(TNestPartShape* Block, TNestPartShape* Part);
  virtual void InitializeHoleBlocksUsed();
  // --- Block placement and its helpers (UtilStrategyBlocks.cpp and the block-mode units) ---
  // The block whole on the current plate, its parts appended to Parts (the caller's): 0 unturned,
  // 1 turned, -1 not placed, -2 no feasible region. Paired: the block is pairs of commoned parts.
  std::int32_t PlaceBlock(TNestPartShape* Block, TNestedParts& Parts, bool Paired);
  // Every block filed for the first plate's size in the first rectangle thread's dictionary has
  // parts (ENestError "Error Message" otherwise).
  void TestNestBlocks();
  // The free regions of the current plate as "remnant" in the debug geometry (switch on only).
  void OutputCurrRemnant();
  // Keeps a plate filled by one shape as that shape's learnt block; answers false.
  virtual bool UpdateSingleBlock();
  // Whether the shape has copies enough (beyond N) to be nested as a block.
  virtual bool CanShapeNestUseBlock(TNestPartShape* Shape, std::int32_t N);
  // The bench switch of the block modes (on by default); off, no block mode places anything.
  static void SetBlockModesEnabled(bool Enabled);
  static bool BlockModesEnabled();
  // The blocks of the block integer-program thread and the packing results of circle-nester
  // thread i: null while the thread runs (or, for a circle thread, until it exists).
  virtual TSizeKeyBlockDict* IlpBlocks();
  virtual TNestPartBlockList* MultiCircleResults(std::int32_t Index);
  // The priority the block modes' filter keeps (MaxInt with priorities off).
  std::int32_t BlockPriority();
  // Amount × hull area / plate ratio / available area of the current plate.
  double BlockFillEstimate(TNestPartShape* Shape);
  // The spacing of a one-kind block of the shape: its own, at least the job's part spacing.
  double ShapeBlockGap(TNestPartShape* Shape);
  // The special pair group of the cluster for the current plate's width: the stored one, or for a
  // shape of feature 6 one derived from the cluster's first regular group and appended to its
  // special groups; null when neither.
  TNestPartGroup* PairGroupFor(TNestPartShape* Shape, TGroupCluster& Cluster);
  // The shared scheme of the single rectangle (Circle false) and circle blocks.
  std::int32_t NestUseSingleBlock(TNestPartShape* Shape, bool EmptyPlate, bool Circle);
  // The multi flag's fall-back of the single-block modes: the best rectangle-thread dictionary
  // through NestUseMultiBlock (block set 0, no repeat check); -1 without one.
  std::int32_t NestUseBestRectBlocks();
  // A not-full block of Count parts cut from Source (Wide: from the left; Tight: refined), stored
  // in the cluster of the source's first shape; null when fewer than MinCount parts were cut.
  TNestPartBlock* CutStoredBlock(TNestPartBlock* Source, std::int32_t Count, bool Wide, bool Tight,
                                 std::int32_t MinCount = 1);
  // --- Seams: learning and workers ---
  virtual void LearnFromPlate();
  // After each iteration, once the newest result was compared with the best (Updated: it became
  // the best): the order reset, shuffles, a layout point and a good option (UtilStrategyLearn.cpp).
  virtual void LearnFromResult(bool Updated);
  virtual void StartThreadsWhileNesting();
  virtual void WaitForBlockThread();
  virtual void SetThreadsTerminate();
  virtual void StartNestThreads();
  // Starts the one-closure searches StartNestThreads created (once; later calls do nothing). The
  // owner calls it when the strategy is whole, after the constructor and before the first
  // iteration: the searches run the members below and read FSingleNesterClasses, which a caller
  // may replace until then. Each closure calls the members by their TUtilStrategy name, so no
  // search reads the object's virtual table while a subclass is built or freed.
  void StartSearchThreads();
  // For benchmarks: a report on the workers of each strategy, run by the destructor once every
  // stop flag is set and the integer-program thread ended, before the rectangle and circle workers
  // and their dictionaries are freed. The searches may still be ending then: a report that reads
  // their statuses joins them first. Empty (the default): none. Set it while no strategy exists.
  using TWorkerReport = std::function<void(TUtilStrategy&)>;
  static void SetWorkerReport(TWorkerReport Report);
  // --- Background single-shape searches (UtilStrategyBackground.cpp) ---
  // The bodies the one-closure workers run, once per job each, on the worker's thread. Dict is
  // the add strategy's group-cluster dictionary (the closure loads FAddStrategy once and skips the
  // call when it is null or FGoBreak is set); Parts is a copy of the part order taken on the
  // driver's thread (PartsSnapshot), walked in place of FParts; the regular and special searches
  // walk FSortedParts. None of them raises: an exception is written to the error log (and the
  // test log with IsAutoTest), the blocks kept so far go to their clusters and the status is set
  // to their count. Status written: TrySpecialSingleNest FSpecialNestFlag,
  // TryRegularSingleNest0/1/2 FSingleRegularNestFlag0/1/2, TryResularMirrorNest FMirrorNestFlag
  // (-1 when the nest loop begins, the kept-block count at the end, unchanged on an early end);
  // TryCalcOtherGroup and TryCalcSpecialBlocks write no status.
  virtual void TryCalcOtherGroup(TGroupClusterDict* Dict, const TNestPartShapes& Parts);
  virtual void TryCalcSpecialBlocks(TGroupClusterDict* Dict, const TNestPartShapes& Parts);
  virtual void TrySpecialSingleNest(TGroupClusterDict* Dict, const TNestPartShapes& Parts);
  virtual void TryRegularSingleNest0(TGroupClusterDict* Dict, const TNestPartShapes& Parts);
  virtual void TryRegularSingleNest1(TGroupClusterDict* Dict, const TNestPartShapes& Parts);
  virtual void TryRegularSingleNest2(TGroupClusterDict* Dict, const TNestPartShapes& Parts);
  virtual void TryResularMirrorNest(TGroupClusterDict* Dict, const TNestPartShapes& Parts);
  // The slow parameter search's nest of one shape on a plate; null until that search comes.
  virtual std::unique_ptr<TNestPartBlock> SlowRegularNest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                          TGroupCluster* Cluster);
  // --- Diagnostic runs of the single-shape nesters (called by tests only) ---
  // Both regular entries for every shape on 61 random plates each (the rtl random source);
  // failures and colliding blocks are written to the geometry debug log with the debug switch on.
  void AutoTestSingleBlockAlgo();
  // An empty entry: always -1.
  std::int32_t TestSingleBlockNest(TNestPartShape* Shape);
  // --- Rectangle threads: the job driver's waits and late starts ---
  // Each wait joins its thread (Stop asks it to end first) and files the blocks it produced in
  // its dictionary once; the answer is the number of blocks newly filed, 0 when none.
  std::int32_t WaitForRectNestA(bool Stop);
  std::int32_t WaitForRectNestB(bool Stop);
  std::int32_t WaitForRectNestC(bool Stop);
  std::int32_t WaitForRectNestD(bool Stop);
  std::int32_t WaitForRectNestE(bool Stop);
  std::int32_t WaitForRectNestG(bool Stop);
  std::int32_t WaitForRectNestX(bool Stop);
  std::int32_t WaitForRectNestY(bool Stop);
  std::int32_t WaitForRectNestYR(bool Stop);
  std::int32_t WaitForRectNestZ(bool Stop);
  // FR when IsFR, else F.
  std::int32_t WaitForRectNestF(bool Stop, bool IsFR);
  // YT when IsYT, else YS; the AddOn form works on that thread's add-on thread.
  std::int32_t WaitForRectNestYS(bool Stop, bool IsYT);
  std::int32_t WaitForRectNestYSAddOn(bool Stop, bool IsYT);
  // Mode 34: P; mode 35: Q (polled for a limited time first); any other mode answers 0.
  std::int32_t WaitForRectNest(bool Stop, std::uint8_t Mode);
  // The dictionary of A, B, C, D, X with the highest mean usage above 0.01 (the earlier on a
  // tie); null when none.
  TSizeKeyBlockDict* GetBestRectBlocks();
  // C and G repack what the good blocks of B leave; D once.
  void StartRectNestThreadCG();
  void StartRectNestThreadD();
  // How long the wait polls the column-generation thread: 6000 ms without a time limit, else the
  // seconds left of the job (at least 1), less up to 12 when more than 20 are left.
  static std::int64_t ColumnGenerationLimitMs(std::int32_t NestTime, std::int64_t Seconds);
  virtual double TotalRectArea();
  virtual void WaitForILP();
  virtual void FinalizeILP();
  // --- Seams: grouping, orientation, clusters ---
  // The extra turn (0, 180, -90, 90) that puts the shape's larger empty space at the bottom.
  virtual std::int32_t GetSmartRotationX(TNestPartShape* Shape, double Angle);
  // A row of Count copies of the shape along its array translation, turned by Radian (the grouper's).
  virtual std::unique_ptr<TNestPartGroup> BuildPartGroup(TNestPartShape* Shape, std::int32_t Count, double Radian);
  // The least remnant of two lengths along Length, counts as (A's, B's), or -1 (the grid counts').
  virtual double GetMinRemnant(double Length, double A, double B, double Gap, std::int32_t& FirstCount,
                               std::int32_t& SecondCount);
  virtual bool ClusterMinMabbGroupFits(TNestPartShape* Shape, const TRect2D& PlateBox);
  virtual bool ClusterHasSubOptGroup(TNestPartShape* Shape);
  virtual bool ClusterPairGroupBox(TNestPartShape* Shape, TRect2D& Box);
  virtual bool HasUdfGroupList();
  virtual bool HasLockedUdfGroup();
  // The groups of a shape's cluster the group choice weighs: R the regular groups, B the
  // best-array and M the minimal-box group (either may be null).
  struct TGroupChoiceSet {
    std::vector<TNestPartGroup*> R;
    TFreeRotGroup* B = nullptr;
    TFreeRotGroup* M = nullptr;
  };
  // The rules of the group choice: the minimal-box mode (0 to 3) and orientation (0 or 1), whether
  // the best-array group is worth a try, and whether the decision in hand is the group (or its
  // common-edge twin).
  std::int32_t MinBoxMode(TNestPartShape* Shape, const TGroupChoiceSet& G);
  std::int32_t MinBoxAngle(std::int32_t Mode, TFreeRotGroup* M);
  bool BestArrayWorth(TNestPartShape* Shape, const TGroupChoiceSet& G, std::int32_t Mode, bool Continuing);
  bool IsGroupDecision(TNestPartGroup* Group);
  // The group's copies at orientation 0, scored and committed when they win.
  bool CommitGroupAtZero(TNestPartGroup* Group);
  // The add strategy's group clusters and the shape's cluster (null when there is none; nothing
  // is created).
  TGroupClusterDict* GroupDict() const;
  TGroupCluster* ShapeCluster(TNestPartShape* Shape) const;

  // --- Location, angle and shape choice, renewal, array information ---
  // Angle index of the last accepted try of the part on the current plate, -1 nothing accepted,
  // -2 no room for the part, -5 left to the group choice. A shape that is not an input part raises
  // ENestError "Invalid class typecast".
  std::int32_t ChoosePart(TNestPartShape* Shape, std::int32_t Start, bool First);
  // The angle of the left part of the pair the current node decided, when its repeat was
  // accepted (Index := 0); -1 otherwise (Index unchanged).
  double ChoosePartByAngle(TNestPartShape* Shape, std::int32_t& Index);
  // Index i when a candidate at angle index i was committed into List; -1 nothing committed, -2
  // no feasible region. N >= 1 starts region threads for the next N angles; N <= 0 looks for a
  // region computed ahead first.
  std::int32_t ChooseLocation(TNestPart* Part, std::int32_t i, TVPoint2DList& List, bool Retry, std::int32_t N);
  // -1 after a run, -2 shape not suited, -3 coarse angle grid or locked shape.
  std::int32_t TryNewPosition(TNestPartShape* Shape, double Angle, const TVPoint2DList& Transes);
  void RenewPartResult(TNestPart* Part, const TVPoint2DList& Candidate, TVPoint2DList& Output,
                       const TSchemeInfo& Info);
  void RenewGroupResult(TNestPartGroup* Group, const TVPoint2DList& Candidate, const TSchemeInfo& Info);
  // Regions computed ahead by angle key (Round(angle x 1000), halves to even).
  static std::int32_t NFPAngleKey(double Angle);
  void InitilizePartAllNFP();
  void PreCalcPartAllNFP(TNestPartShape* Shape, double Angle);
  void WaitForNFPThreads();
  // Array patterns by FUseRectArray (never raises: the box grid stands in on a failure).
  void CalcArrayInfo(TArrayInfo& Info, TNestPartShape* Shape, double Angle, bool XDir, bool YDir);
  // 0 no common-edge array, 2 ArrayTrans1 set, 4 ArrayTrans2 set as well.
  std::uint8_t CalcGroupCoedgeArrayInfo(TArrayInfo& Info, TNestPartGroup* Group, double Angle);
  TPoint2D CalcCoedgeInfo(TNestPartShape* Shape, double Angle, bool XDir);
  // The repeat vector of a strip (AlignX: the strip runs along x and repeats upward; a strip group
  // answers its own direction instead).
  void CalcStripArray(TArrayInfo& Info, TNestPartShape* Strip, bool AlignX);
  // The tilt that lays the part's long edge across the plate's short side (-1 none fits). The
  // cluster questions ask the shape's cluster (the equivalent angle is -1 without a two-part
  // equivalent group); the pair questions of the angle choice ask the group itself.
  virtual double CalcTiltAngle(const TVPolyline2D& Outline, const TRect2D& PlateBox);
  virtual bool ClusterHasGoodRegGroup(TNestPartShape* Shape);
  virtual bool ClusterHasNiceRegGroup(TNestPartShape* Shape);
  virtual bool ClusterHasOneGroup(TNestPartShape* Shape);
  virtual bool ClusterHasGroup(TNestPartShape* Shape);
  virtual double ClusterEqtAngle(TNestPartShape* Shape);
  // The radian of the second placed part of the shape's equivalent group; false without one.
  virtual bool ClusterEqtGroupSecondRadian(TNestPartShape* Shape, double& Radian);
  virtual bool PairGroupIsSamePart(TNestPartGroup* Group);
  virtual TNestPartShape* PairGroupFirstMember(TNestPartGroup* Group);
  virtual double PairGroupLeftPartAngle(TNestPartGroup* Group);
  virtual bool PairGroupIsLROverlap(TNestPartGroup* Group, double Angle);
  virtual double PairGroupScore(TNestPartGroup* Group);
  virtual double PairGroupArrayScore(TNestPartGroup* Group, double Radian);
  // The stop rules of the shape choice's loops (c: location calls made by the running loop) and
  // the replay of the selection-3 cache.
  bool TimeRuleA() const;
  bool TimeRuleB() const;
  bool EnoughAngleTries(TNestPart* Part, std::int32_t Answer, std::int32_t c);
  bool PlateCrowded(TNestPart* Part, std::int32_t c);
  bool ReplaySel3Cache(TNestPart* Part);

  // --- Class-level variables ---
  static std::atomic<bool> FGoBreak;
  static std::atomic<std::int32_t> FIteratedCount;

  // --- Job inputs and shared objects ---
  TNestDocument* FNestDoc;                          // borrowed
  const TNestingTaskInfo* FNestingTask;             // borrowed
  TNestPartShapes* FParts;                          // borrowed: the task's list, sorted in place here
  const TNestPlates* FPlates;                       // borrowed
  const TNestedPartParamList* FNestedPartsParam = nullptr;  // borrowed, may be null
  std::unique_ptr<TNestPartShapes> FSortedParts;
  std::atomic<TAddStrategy*> FAddStrategy;          // borrowed; cleared by the destructor
  TNsParam FNestParam;
  std::unique_ptr<TCoedgeChooser> FCoedgeChooser;
  std::unique_ptr<TPathsList> FCurrNfps;
  std::unique_ptr<TShapeNestTypes> FShapeNestTypes;
  std::unique_ptr<TDictionary<std::int32_t, double>> FUtilizationRate;
  std::unique_ptr<TGoodNodes> FGoodNodes;
  std::unique_ptr<TBackTraceNodes> FGoodBackTraces;
  std::unique_ptr<TObjectMap<TNestPlate*, TIntMap<bool>>> FMinRemEffect;

  // --- Task statistics and classification ---
  double FBigestPlateArea = 0.0;
  double FSmallestPlateArea = 0.0;
  double FAvgPartArea = 0.0;
  double FAvgPartRatio = 0.0;
  std::uint8_t FRectRatio = 0;
  std::uint8_t FCaseType = 0;
  std::int32_t FRectPartNum = 0;
  double FRectShapeTotalArea = 0.0;
  double FRectShapeHullRatio = 0.0;
  TNestPartShape* FKeyPart = nullptr;  // borrowed
  bool FPartsHoleBanned = false;
  std::unique_ptr<TWdSortedList> FWidthSortList;
  std::int32_t FLeastWidthId = -1;
  std::int32_t FBigestPartId = 0;
  std::int32_t FSmallestPartId = 0;
  std::int32_t FAMountCount = 0;
  std::int32_t FTotalAmount = 0;
  std::int32_t FLastComplete = 0;
  std::int32_t FRefreshInterval = 1;
  double FCoedgeDist = 9.0;
  std::int32_t FMaxCoedgeAmount = 0;
  std::int32_t FCoedgeType = -1;
  std::int32_t FInitialAngle = 0;
  std::int32_t FGroupStartRot = 0;
  TNFPType FNfpRequired = ntFine;
  bool FRegularAngleFirst = false;

  // --- Heuristic and mode codes ---
  std::uint8_t FNestOrderHeuristics = 0;
  std::uint8_t FSelectionHeuristics = 0;
  std::uint8_t FLastSelectionHeuristics = 0;
  std::uint8_t FPlacementHeuristics = 0;
  TBoolArray FSelectionUsedFlag{};
  bool FHeuristicsChanged = false;
  bool FUseSelection3First = false;
  bool FStartSelection3 = false;
  bool FStartPlacement2 = false;
  bool FUseBestGroupPart = false;
  std::unique_ptr<TBuckleArrayInfo> FSelection3Cache;
  std::uint8_t FRectArrayMode = 0;
  std::uint8_t FLastRectArrayMode = 0;
  TBoolArray FArrayModeUsedFlag{};
  std::uint8_t FUseRectArray = 0;
  std::uint8_t FSingleRectBlockUse = 0;
  std::uint8_t FGroupTypeUsed = 0;
  bool FTryMinRemnant = false;
  double FSel7StartAngle = -1.0;
  bool FSel7TopRight = false;
  std::int32_t FUseOption = -1;
  std::int32_t FUseTraceNode = -1;
  TBackTraceNode FBackTraceNode;

  // --- Iteration counters, timers and progress ---
  std::int32_t FAutoNestCount = -1;
  std::int32_t FCompleteCount = 0;
  std::int32_t FLastRefresh = -1;
  std::int32_t FLastNestCount = 0;
  std::int64_t FLastRefreshTime = 0;
  TStopwatch FDoAutoNestTimer;
  TStopwatch FOnePlateTimer;
  TStopwatch FTryArbTimer;
  std::int32_t FFirstIterConsume = 0;
  std::int32_t FTryAllParts = 0;
  bool FPartEnough = false;
  std::int32_t FIterPlateInitCount = 0;
  std::int32_t FStartNestPlateIdx = -1;
  std::int32_t FNestIdx = 0;
  std::int32_t FSwapIdx = 0;

  // --- The current plate ---
  TNestPlate* FCurrPlate = nullptr;  // borrowed
  std::int32_t FPlateIdx = 0;
  std::int32_t FPartIdx = 0;
  TRect2D FCurrPlateBnd;
  double FCurrPlateHeight = 0.0;
  double FCurrPlateWidth = 0.0;
  double FCurrPlateHeightLess = 0.0;
  double FCurrPlateHeightMore = 0.0;
  double FCurrPlateWidthLess = 0.0;
  double FCurrPlateWidthMore = 0.0;
  double FCurrPlateMaxHole = 0.0;
  bool FCurrPlateNestedTooMuch = false;
  std::vector<double> FMinYHeight;
  TRect2D FNestedUnionBnd;
  double FLineRight = 0.0;
  double FLastLineRight = -3.4028234663852886e38;
  double FArrayLineRight = std::numeric_limits<double>::max();
  double FLineLeft = 0.0;
  double FNestingLineRight = 0.0;
  TPaths FUnionBoundUpdated;
  std::unique_ptr<TNestPartShapes> FCurrPlateSkipParts;
  std::unique_ptr<TDictionary<TNestPartShape*, std::int32_t>> FToBeTreated;
  std::unique_ptr<TDictionary<TNestPartShape*, std::uint8_t>> FIllegalList;
  std::uint8_t FTreatMode = 0;
  bool FTreatSkipPart = false;
  std::int32_t FTreatPartInitAmount = 0;
  std::int32_t FPlateTryArbitrary = 0;
  std::int32_t FCurrPlateStripUsed = 0;
  bool FCurrIsFilled = false;
  std::int32_t FHeightColumns = 0;
  std::int32_t FWidthColumns = 0;
  std::int32_t FColumn = -1;
  double FArrayCornerArea = 1e-6;
  std::int32_t FHoleFilledBlockUsed = 0;

  // --- The decision in hand ---
  TNestPartShape* FDecideShape = nullptr;  // borrowed
  double FDecideAngle = 0.0;
  TPoint2D FDecideTrans;
  std::unique_ptr<TVPoint2DList> FTranses;
  std::unique_ptr<std::vector<TVPoint2DList>> FOtherTranses;
  std::unique_ptr<std::vector<TVPoint2DList>> FCurrOtherTranses;
  TPoint2D FTryCoedgeTrans;
  double FAttachAngle = 0.0;
  double FSpecDecideAngle = 0.0;
  double FSpecNestAngle = 0.0;
  bool FIsLastRot = false;
  std::uint8_t FUseRegular = 0;
  bool FBreakSignal = false;
  bool FArrayAmountEnough = false;
  bool FSchemeAmoutEnough = false;
  std::int32_t FSchemeNfpStatus = 0;
  std::uint8_t FArrayMode = 0;
  double FPlaceStartAngle = 0.0;
  TPoint2D FArrayStart;
  bool FRightFitUsed = false;
  std::int32_t FScatterStartAngle = std::numeric_limits<std::int32_t>::max();
  double FScatterAttachAngle = 0.0;
  double FRotateSymAngle = 0.0;
  std::int32_t FSpecPlaceAngle = 0;
  TRect2D FAnglePartBnd;
  TRect2D FSchemeBnd;
  TRect2D FSchemeNestingBnd;
  bool FSchemeFillHole = false;
  bool FNestingFillHole = false;
  std::int32_t FLeastShapeAmount = 0;
  std::int32_t FLeastPartAmount = 0;
  double FGravAbsHeight = 0.0;
  double FGravAvgHeight = 0.0;
  double FGroupAvgHeight = 0.0;
  double FGroupAbsHeight = 0.0;
  double FPartAvgHeight = 0.0;
  double FPartAbsHeight = 0.0;
  std::int32_t FAlterTimes = 0;
  std::int32_t FAvoidCount = 0;
  std::uint8_t FArrayNestMode = 0;
  std::uint8_t FArrayNestSchemeMode = 0;
  std::uint8_t FSchemeCoedgeStatus = 0;
  std::uint8_t FSchemeCoedge = 0;
  bool FSchemeNeedCoedge = false;
  // Temporary groups: the tilted group of the rectangle-array kind 5 and the group of the option
  // replay; freed with the strategy.
  std::unique_ptr<TNestPartGroup> FTempGroup;
  std::unique_ptr<TNestPartGroup> FTempGroup1;
  std::int32_t FNodeVisited = -1;
  std::int32_t FBranchIdx = -1;
  std::int32_t FLastVisited = -1;
  std::int32_t FNestChoice = 0;
  std::unique_ptr<TCoedgeGroupList> FCoedgedGroups;
  TResultTree* FNestNode = nullptr;  // borrowed
  double FWasteToBottom = 0.0;
  TArrayInfo FArrayInfo{};
  std::int32_t FNestStatus = 0;
  TNestPartGroup* FActGroup = nullptr;  // borrowed

  // --- Scratch fields ---
  std::int32_t _nestangle = 0;
  std::int32_t _nestAmount = 0;
  std::int32_t _int1 = 0;
  std::int32_t _int2 = 0;
  std::int32_t _int3 = 0;
  double _nestdeg = 0.0;
  double _d1 = 0.0;
  double _d2 = 0.0;
  double _d3 = 0.0;
  bool _nestb1 = false;
  bool _nestb2 = false;
  bool _nestb3 = false;
  bool _nfpCalced = false;
  TTarjanNode* _tarjanNode = nullptr;  // borrowed
  TDummyThread* _thread = nullptr;     // borrowed

  // --- Strips ---
  TMovingMean FKeyUsageMean;
  std::unique_ptr<TObjectMap<TNestPartShape*, TNestPartGroupList>> FBestFitStrips;
  std::unique_ptr<TObjectMap<TNestPartShape*, TNestPartGroups>> FPartStripMap;
  std::unique_ptr<TNestPartGroupList> FExtraStrips;  // made by the strip generation
  std::unique_ptr<TNestPartGroupList> FFullStrips;   // not owning its groups
  std::unique_ptr<TNestPartGroupList> FNestStrips;   // owning its groups
  std::unique_ptr<TNestPartGroups> FYAlignStrips;
  // Job-wide strips replaced by a later CalcNestStrips: tree decisions may still name them.
  std::unique_ptr<TNestPartGroupList> FRetiredStrips = std::make_unique<TNestPartGroupList>(true);
  std::int32_t FExtraStripStart = -1;
  std::int32_t FFullStripNotUsed = 0;
  std::int32_t FKeyStripNotUsed = 0;

  // --- Background workers and their results ---
  // The rectangle-packing threads (owned; null when not started in this job), their block
  // dictionaries (owned, made by the constructor) and the circle-nesting threads (owned).
  TMultiRectNestThread *FRectNestThreadA = nullptr, *FRectNestThreadB = nullptr, *FRectNestThreadD = nullptr,
                       *FRectNestThreadX = nullptr, *FRectNestThreadC = nullptr, *FRectNestThreadG = nullptr,
                       *FRectNestThreadE = nullptr, *FRectNestThreadF = nullptr, *FRectNestThreadFR = nullptr,
                       *FRectNestThreadY = nullptr, *FRectNestThreadYR = nullptr, *FRectNestThreadYS = nullptr,
                       *FRectNestThreadYT = nullptr, *FRectNestThreadP = nullptr, *FRectNestThreadQ = nullptr,
                       *FRectNestThreadZ = nullptr;
  TSizeKeyBlockDict *FNestBlocksA = nullptr, *FNestBlocksB = nullptr, *FNestBlocksD = nullptr,
                    *FNestBlocksX = nullptr, *FNestBlocksC = nullptr, *FNestBlocksG = nullptr,
                    *FNestBlocksE = nullptr, *FNestBlocksF = nullptr, *FNestBlocksFR = nullptr,
                    *FNestBlocksY = nullptr, *FNestBlocksYR = nullptr, *FNestBlocksYS = nullptr,
                    *FNestBlocksYSAddOn = nullptr, *FNestBlocksYT = nullptr, *FNestBlocksYTAddOn = nullptr,
                    *FNestBlocksP = nullptr, *FNestBlocksQ = nullptr, *FNestBlocksZ = nullptr;
  TMultiCircleNesterThread *FMultiCircleNester0 = nullptr, *FMultiCircleNester1 = nullptr,
                           *FMultiCircleNester2 = nullptr;
  // The one-closure searches (owned; created suspended by StartNestThreads, started by
  // StartSearchThreads; null when not wanted in this job).
  std::unique_ptr<TDummyThread> FGroupCalcThread;
  std::unique_ptr<TDummyThread> FSingleBlockCalcThread;
  std::unique_ptr<TDummyThread> FRegularMirrorNestThread;
  std::unique_ptr<TDummyThread> FSpecialBlockCalcThread;
  std::unique_ptr<TDummyThread> FRegularBlockCalcThread0;
  std::unique_ptr<TDummyThread> FRegularBlockCalcThread1;
  std::unique_ptr<TDummyThread> FRegularBlockCalcThread2;
  std::unique_ptr<TDictionary<std::int32_t, std::unique_ptr<TDummyThread>>> FPartAllNFPThreads;
  std::unique_ptr<TNFPDict> FPartAllNFP;
  std::atomic<std::int32_t> FSpecialNestFlag{-2};
  std::atomic<std::int32_t> FMirrorNestFlag{0};
  std::atomic<std::int32_t> FSingleRegularNestFlag0{-2};
  std::atomic<std::int32_t> FSingleRegularNestFlag1{-2};
  std::atomic<std::int32_t> FSingleRegularNestFlag2{-2};
  TSingleNesterClasses FSingleNesterClasses = DefaultSingleNesterClasses();
  std::int32_t FLastPlaceStart = 0;

 protected:
  // The statistics of the job (rectangularity, key part, case type).
  void ClassifyTask();
  void BuildWidthList();

 private:
  // The locals of one iteration that the part pass and the skip test share.
  struct TIterState {
    TAutoNestResultStatus Status;
    TResultTree* Head = nullptr;
    std::uint8_t SavedSelection = 0;
    std::int32_t PlateKinds = 0;
    std::int32_t BlockType = -1;
    std::int32_t MultiBlockResult = -1;
    std::int32_t MultiBlockCount = 0;
    TNestPlate* PrevPlate = nullptr;
    std::int32_t Counter = 0;
    TNestPartShape* Shape = nullptr;
  };

  // The body of DoAutoNest from the order of the parts to the end of the plate loop.
  void IterationBody(TIterState& S);
  // Nests the current plate (steps from the plate timer to the learning); false ends the
  // iteration (an illegal shape asked to stop).
  bool NestCurrentPlate(TIterState& S);
  void BlockModes(TIterState& S);
  void PartPass(TIterState& S);
  bool SkipPartInPass(const TIterState& S);
  std::int32_t LookAheadStep(TIterState& S, std::int32_t r, double remain, TNestPartShape* Shape);
  void ClosingSteps(TIterState& S);
  // The rectangle choice of the default nest order.
  void RectNestOrder();
  // The available area of plate i, 0 outside the list.
  double PlateAvailArea(std::int32_t i) const;
  // Frees the rectangle and circle workers (each joined as it goes) and their dictionaries.
  void FreeRectangleWorkers();
  // Frees the one-closure searches in their order, each joined as it goes.
  void FreeSearchThreads();
  // Sets every job-wide stop flag that the workers poll (the destructor's first step).
  static void SetJobStops();
  // The common wait: Keep adds to what the dictionary holds (no filled test, no clearing),
  // StopFirst asks the stop before the filled test; Poll runs between the stop and that test.
  std::int32_t CollectRectBlocks(TMultiRectNestThread* Thread, TSizeKeyBlockDict* Blocks, bool Stop, bool Keep,
                                 bool StopFirst, const std::function<void()>& Poll = {});
  // Creates the block dictionaries (constructor, before the workers start).
  void CreateBlockDicts();
  // Whether the job has enough circle-like parts for the circle threads.
  bool NeedsCircleThreads() const;
  // Polls Q for its time limit (100 ms sleeps on the replaceable clock).
  void PollColumnGeneration();
  // A suspended one-closure thread running Body on the add strategy's clusters and a copy of the
  // part order taken now.
  using TSearchBody = void (*)(TUtilStrategy&, TGroupClusterDict*, const TNestPartShapes&);
  std::unique_ptr<TDummyThread> SearchThread(TSearchBody Body);
  // Runs the benchmark report when one is set (a failure of it is only logged).
  void ReportWorkers();
};

}  // namespace quorvan
