/*
 * Draws the attitude scene with OpenGL: a grey teapot turned by the matrix from setModelMatrix,
 * over a translucent grid and coloured axes scaled by RoseScale, inside a large sphere shown only
 * as a rim on its far side, plus four compass letters that always face the camera. Meshes are
 * built on the CPU as flat arrays of six floats per vertex and uploaded once per context in
 * initializeGL. releaseGl frees them whenever the context ends or is made again, and ready_ tells
 * paintGL whether anything can be drawn.
 */
#include "instruments/attitude_view.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QPainter>
#include <QPainterPath>
#include <QVector2D>

#include <cmath>
#include <numbers>

namespace tarvos {

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

// The camera, the lights and the scene's objects in scene units.
const QVector3D CameraPosition(18, 9, 5);
// Feeds lightPos[i] and lightDiffuse[i] in paintGL; the fragment shader loops over exactly three
// lights, so both arrays must keep three entries.
const std::array<QVector3D, 3> LightPositions = {QVector3D(100, 10, 100), QVector3D(-100, 10, 100),
                                                  QVector3D(0, 50, 20)};
constexpr std::array<float, 3> LightDiffuse = {0.725F, 0.424F, 0.427F};
// The sphere is drawn with an identity model, so its radius is in scene units and not scaled by
// RoseScale. The camera is about 20.7 from the origin (square root of 18²+9²+5²), outside this
// radius. Nine slices and stacks give visible facets.
constexpr float SphereRadius = 9;
constexpr int SphereSlices = 9;
constexpr int SphereStacks = 9;
// Grid in rose units: from -0.7 to 0.7 every 0.1 gives 14 intervals, 15 lines each way, at height
// -0.3.
constexpr float GridHalf = 0.7F;
constexpr float GridStep = 0.1F;
constexpr float GridHeight = -0.3F;
const QVector4D GridColour(0.87F, 0.58F, 0.98F, 0.5F);
const QVector4D ModelColour(0.8F, 0.8F, 0.8F, 1.0F);
// The teapot's own size: body radius 1 in its profile, scaled to the rose.
constexpr float TeapotSize = 0.3F;

struct CompassText {
    const char* text;
    QVector3D position;
};
// Positions in rose units; initializeGL multiplies them by RoseScale.
const CompassText CompassTexts[] = {
    {"N", {0, -0.2F, -1}},
    {"S", {-0.05F, -0.2F, 1}},
    {"E", {0.68F, -0.1F, 0.1F}},
    {"W", {-0.74F, -0.1F, 0.1F}},
};

// mvp is built on the CPU as viewProjection times model; worldPos and worldNormal feed the
// lighting and rim tests in the fragment shader.
const char* const VertexShader = R"(
attribute highp vec3 position;
attribute highp vec3 normal;
uniform highp mat4 mvp;
uniform highp mat4 model;
uniform mediump mat3 normalMatrix;
varying highp vec3 worldPos;
varying mediump vec3 worldNormal;
void main()
{
    worldPos = (model * vec4(position, 1.0)).xyz;
    worldNormal = normalMatrix * normal;
    gl_Position = mvp * vec4(position, 1.0);
}
)";

// Lit: ambient and three point lights (diffuse, a little specular), lit from
// either side. Rim: a surface seen only where it turns away from the eye,
// more opaque the more it grazes (a reflecting sphere with nothing to reflect).
const char* const FragmentShader = R"(
uniform mediump vec4 colour;
uniform highp vec3 lightPos[3];
uniform mediump float lightDiffuse[3];
uniform highp vec3 eye;
uniform mediump float lit;
uniform mediump float rim;
varying highp vec3 worldPos;
varying mediump vec3 worldNormal;
void main()
{
    highp vec3 v = normalize(eye - worldPos);
    mediump vec3 outward = normalize(worldNormal);
    mediump vec3 c = colour.rgb;
    mediump float a = colour.a;
    if (rim > 0.0) {
        mediump float facing = dot(outward, v);
        if (facing > 0.0)
            discard;
        mediump float graze = 1.0 - abs(facing);
        a *= rim * graze * graze;
    }
    if (lit > 0.5) {
        mediump vec3 n = dot(outward, v) < 0.0 ? -outward : outward;
        mediump float d = 0.2;
        mediump float s = 0.0;
        for (int i = 0; i < 3; ++i) {
            highp vec3 l = normalize(lightPos[i] - worldPos);
            d += lightDiffuse[i] * max(dot(n, l), 0.0);
            s += lightDiffuse[i] * pow(max(dot(n, normalize(l + v)), 0.0), 40.0);
        }
        c = c * d + vec3(0.3) * s;
    }
    gl_FragColor = vec4(c, a);
}
)";

// Text that always faces the camera, at a point of the scene.
const char* const TextVertexShader = R"(
attribute highp vec3 position;
attribute highp vec3 normal;
uniform highp mat4 view;
uniform highp mat4 projection;
uniform highp vec3 centre;
uniform highp vec2 size;
varying mediump vec2 uv;
void main()
{
    uv = normal.xy;
    highp vec4 at = view * vec4(centre, 1.0);
    gl_Position = projection * (at + vec4(position.xy * size, 0.0, 0.0));
}
)";
// Reads unit 0, the unit paintGL binds each label's texture to; the texture's alpha is blended, so
// only the letter shows.
const char* const TextFragmentShader = R"(
uniform sampler2D glyph;
varying mediump vec2 uv;
void main()
{
    gl_FragColor = texture2D(glyph, uv);
}
)";

// Vertex data: position and normal, six floats a vertex.
void Put(std::vector<float>& out, QVector3D p, QVector3D n)
{
    // Six floats per vertex: the stride of 24 bytes in drawMesh and the count of size/6 in upload
    // depend on this layout.
    out.insert(out.end(), {p.x(), p.y(), p.z(), n.x(), n.y(), n.z()});
}

// A surface of revolution about the Y axis from a profile of (radius,
// height) points, with smooth normals.
void Lathe(std::vector<float>& out, const std::vector<QVector2D>& profile, int segments, float scale,
           QVector3D offset = {})
{
    // Each profile normal is the central-difference tangent turned a quarter turn, (t.y, -t.x); at
    // the ends the difference is one-sided. Example: the teapot body starts with tangent (0.78,0),
    // giving normal (0,-1), so the base faces down.
    const std::size_t n = profile.size();
    std::vector<QVector2D> normals(n);
    for (std::size_t i = 0; i < n; ++i) {
        const QVector2D t = profile[std::min(i + 1, n - 1)] - profile[i == 0 ? 0 : i - 1];
        normals[i] = QVector2D(t.y(), -t.x()).normalized();
    }
    // Turns profile point i by segment s about Y, scales it, then adds offset unscaled, so callers
    // pass an already scaled offset. s equal to segments lands back on angle 0 and closes the
    // ring.
    auto vertex = [&](std::size_t i, int s) {
        const float a = 2 * Pi * static_cast<float>(s) / static_cast<float>(segments);
        const float c = std::cos(a), si = std::sin(a);
        const QVector2D p = profile[i], nn = normals[i];
        Put(out, offset + QVector3D(p.x() * c, p.y(), p.x() * si) * scale, QVector3D(nn.x() * c, nn.y(), nn.x() * si));
    };
    // Each band between profile points i and i+1 and segments s and s+1 becomes two triangles:
    // 6·(n−1)·segments vertices, 2688 for the 15-point body.
    for (std::size_t i = 0; i + 1 < n; ++i)
        for (int s = 0; s < segments; ++s) {
            vertex(i, s);
            vertex(i + 1, s);
            vertex(i + 1, s + 1);
            vertex(i, s);
            vertex(i + 1, s + 1);
            vertex(i, s + 1);
        }
}

// Cubic Bernstein form: t=0 gives c[0], t=1 gives c[3].
QVector3D Bezier(const std::array<QVector3D, 4>& c, float t)
{
    const float u = 1 - t;
    return c[0] * (u * u * u) + c[1] * (3 * u * u * t) + c[2] * (3 * u * t * t) + c[3] * (t * t * t);
}

// A tube along a cubic curve in the X-Y plane, its radius going from r0 to r1.
void Tube(std::vector<float>& out, const std::array<QVector3D, 4>& curve, float r0, float r1, float scale)
{
    constexpr int Steps = 16;
    constexpr int Sides = 14;
    const QVector3D across(0, 0, 1);
    auto ring = [&](int step, int side, QVector3D& p, QVector3D& n) {
        const float t = static_cast<float>(step) / Steps;
        const QVector3D c = Bezier(curve, t);
        // Tangent from points 0.01 either side, clamped to the curve's ends.
        const QVector3D tangent =
            (Bezier(curve, std::min(1.0F, t + 0.01F)) - Bezier(curve, std::max(0.0F, t - 0.01F))).normalized();
        // The curve lies in the X-Y plane, so across×tangent stays in that plane and is
        // perpendicular to the tangent; each ring's normal turns in the plane of inPlane and Z,
        // and the radius goes linearly from r0 to r1 with t.
        const QVector3D inPlane = QVector3D::crossProduct(across, tangent).normalized();
        const float a = 2 * Pi * static_cast<float>(side) / Sides;
        n = inPlane * std::cos(a) + across * std::sin(a);
        p = (c + n * (r0 + (r1 - r0) * t)) * scale;
    };
    for (int i = 0; i < Steps; ++i)
        for (int s = 0; s < Sides; ++s) {
            QVector3D p[4], n[4];
            ring(i, s, p[0], n[0]);
            ring(i + 1, s, p[1], n[1]);
            ring(i + 1, s + 1, p[2], n[2]);
            ring(i, s + 1, p[3], n[3]);
            for (int k : {0, 1, 2, 0, 2, 3})
                Put(out, p[k], n[k]);
        }
}

// The teapot: body and lid turned on the Y axis, the knob on top, the spout
// forward (+X) and the handle behind; about its centre.
std::vector<float> TeapotMesh()
{
    std::vector<float> out;
    const float s = TeapotSize;
    // Shifts the pot down by 0.62 before scaling: the body's top at 1.2 ends at 0.58·0.3 = 0.174.
    const QVector3D centre(0, -0.62F, 0);
    const std::vector<QVector2D> body = {
        {0, 0},        {0.78F, 0},    {0.93F, 0.07F}, {1.0F, 0.28F},  {1.0F, 0.5F},   {0.95F, 0.68F},
        {0.86F, 0.84F}, {0.76F, 0.96F}, {0.72F, 1.0F}, {0.7F, 1.04F},  {0.56F, 1.1F},  {0.36F, 1.15F},
        {0.16F, 1.18F}, {0.07F, 1.2F},  {0, 1.2F},
    };
    Lathe(out, body, 32, s, centre * s);
    // The knob.
    std::vector<QVector2D> knob;
    // A half circle of radius 0.13 about height 1.3: i=0 gives (0,1.19), i=4 gives (0.13,1.3), i=8
    // gives (0,1.41); zero radius at both ends closes the knob.
    for (int i = 0; i <= 8; ++i) {
        const float a = -Pi / 2 + Pi * static_cast<float>(i) / 8;
        knob.emplace_back(0.13F * std::cos(a), 1.3F + 0.11F * std::sin(a));
    }
    Lathe(out, knob, 16, s, centre * s);
    // Spout and handle.
    Tube(out, {centre + QVector3D(0.8F, 0.3F, 0), centre + QVector3D(1.35F, 0.35F, 0),
               centre + QVector3D(1.35F, 0.85F, 0), centre + QVector3D(1.65F, 1.08F, 0)},
         0.2F, 0.08F, s);
    Tube(out, {centre + QVector3D(-0.9F, 0.85F, 0), centre + QVector3D(-1.55F, 0.98F, 0),
               centre + QVector3D(-1.55F, 0.22F, 0), centre + QVector3D(-0.95F, 0.3F, 0)},
         0.08F, 0.08F, s);
    return out;
}

std::vector<float> SphereMesh()
{
    std::vector<QVector2D> profile;
    for (int i = 0; i <= SphereStacks; ++i) {
        const float a = -Pi / 2 + Pi * static_cast<float>(i) / SphereStacks;
        profile.emplace_back(SphereRadius * std::cos(a), SphereRadius * std::sin(a));
    }
    std::vector<float> out;
    Lathe(out, profile, SphereSlices, 1.0F);
    // Lathe's normals follow the profile; on a sphere they point out from its centre.
    for (std::size_t i = 0; i + 5 < out.size(); i += 6) {
        const QVector3D n = QVector3D(out[i], out[i + 1], out[i + 2]).normalized();
        out[i + 3] = n.x();
        out[i + 4] = n.y();
        out[i + 5] = n.z();
    }
    return out;
}

std::vector<float> GridMesh()
{
    std::vector<float> out;
    // lround turns 1.4/0.1 into exactly 14, where truncating a float quotient just under 14 would
    // drop a line.
    const int lines = static_cast<int>(std::lround(2 * GridHalf / GridStep));
    for (int i = 0; i <= lines; ++i) {
        const float v = -GridHalf + GridStep * static_cast<float>(i);
        Put(out, {v, GridHeight, -GridHalf}, {0, 1, 0});
        Put(out, {v, GridHeight, GridHalf}, {0, 1, 0});
        Put(out, {-GridHalf, GridHeight, v}, {0, 1, 0});
        Put(out, {GridHalf, GridHeight, v}, {0, 1, 0});
    }
    return out;
}

// The letter's path is centred by its bounding box in a 64-pixel square, stroked with a dark
// 5-pixel pen and then filled pale, which covers the inner half of the outline.
QImage GlyphImage(const char* text)
{
    QImage image(64, 64, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    f.setPixelSize(52);
    QPainterPath path;
    path.addText(0, 0, f, QString::fromLatin1(text));
    const QRectF box = path.boundingRect();
    p.translate(32 - box.center().x(), 32 - box.center().y());
    p.setPen(QPen(QColor(0, 0, 0, 220), 5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.fillPath(path, QColor(255, 255, 210));
    return image;
}

QMatrix4x4 ModelToScene(const Matrix4& m)
{
    // Rows are the model's axes in the scene: as a matrix acting on column
    // vectors, they are its columns.
    QMatrix4x4 rows(&m[0][0]);
    return rows.transposed();
}

} // namespace

// A 24-bit depth buffer for the depth test and four samples for smoother edges; the format must be
// set before the widget is shown.
AttitudeView::AttitudeView(QWidget* parent) : QOpenGLWidget(parent)
{
    setObjectName(QStringLiteral("GLSceneViewer1"));
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setDepthBufferSize(24);
    format.setSamples(4);
    setFormat(format);
}

AttitudeView::~AttitudeView()
{
    // The context goes with the widget: its end must not call back into
    // this half-destroyed view.
    if (QOpenGLContext* gl = context())
        disconnect(gl, nullptr, this, nullptr);
    // Buffers, textures and shaders belong to the context, so it is made current before they are
    // freed.
    makeCurrent();
    releaseGl();
    doneCurrent();
}

bool AttitudeView::Available()
{
    // Worked out once per process: offscreen and minimal platforms give false at once, others by
    // trying to create a context.
    static const bool available = [] {
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
            return false;
        QOpenGLContext probe;
        return probe.create();
    }();
    return available;
}

void AttitudeView::setModelMatrix(const Matrix4& model)
{
    // An unchanged matrix causes no repaint; update only schedules paintGL.
    if (model == model_)
        return;
    model_ = model;
    update();
}

QMatrix4x4 AttitudeView::viewProjection() const
{
    QMatrix4x4 projection;
    // A zero-sized widget falls back to aspect 1; paintGL builds these same matrices for the text.
    projection.perspective(FieldOfView, width() > 0 && height() > 0 ? static_cast<float>(width()) / height() : 1.0F,
                           1.0F, DepthOfView);
    QMatrix4x4 view;
    view.lookAt(CameraPosition, QVector3D(0, 0, 0), QVector3D(0, 1, 0));
    return projection * view;
}

// Needs the context current: the destructor and contextGoing make it so, and Qt does so before
// initializeGL. With ready_ false, paintGL only clears.
void AttitudeView::releaseGl()
{
    for (Mesh* m : {&teapot_, &sphere_, &grid_, &axes_, &quad_})
        m->vertices.destroy();
    labels_.clear();
    shader_.reset();
    textShader_.reset();
    ready_ = false;
}

void AttitudeView::upload(Mesh& mesh, const std::vector<float>& data, GLenum mode)
{
    mesh.vertices.create();
    mesh.vertices.bind();
    mesh.vertices.allocate(data.data(), static_cast<int>(data.size() * sizeof(float)));
    mesh.vertices.release();
    // Vertex count for glDrawArrays, from six floats a vertex.
    mesh.count = static_cast<int>(data.size() / 6);
    mesh.mode = mode;
}

void AttitudeView::contextGoing()
{
    makeCurrent();
    releaseGl();
    doneCurrent();
}

void AttitudeView::initializeGL()
{
    initializeOpenGLFunctions();
    // The widget may move to another window (docked into the listing): the
    // old context's resources go with it and are made again here.
    releaseGl();
    // UniqueConnection stops a repeated initializeGL on the same context from connecting twice.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &AttitudeView::contextGoing, Qt::UniqueConnection);

    shader_ = std::make_unique<QOpenGLShaderProgram>();
    textShader_ = std::make_unique<QOpenGLShaderProgram>();
    for (auto* program : {shader_.get(), textShader_.get()}) {
        const bool text = program == textShader_.get();
        program->addShaderFromSourceCode(QOpenGLShader::Vertex, text ? TextVertexShader : VertexShader);
        program->addShaderFromSourceCode(QOpenGLShader::Fragment, text ? TextFragmentShader : FragmentShader);
        // Both programs bind position to 0 and normal to 1 before linking, the indices the draw
        // code uses; the text shader reads texture coordinates from the normal slot. A failed link
        // returns with ready_ still false.
        program->bindAttributeLocation("position", 0);
        program->bindAttributeLocation("normal", 1);
        if (!program->link()) {
            qWarning("Attitude view: %s", qPrintable(program->log()));
            return;
        }
    }

    upload(teapot_, TeapotMesh(), GL_TRIANGLES);
    upload(sphere_, SphereMesh(), GL_TRIANGLES);
    upload(grid_, GridMesh(), GL_LINES);
    std::vector<float> axes;
    // Per axis four vertices: minus end to origin, then origin to end. For Y (a=1) vertices 4–5
    // are the negative half and 6–7 the positive, which paintGL draws separately.
    for (int a = 0; a < 3; ++a) {
        QVector3D end;
        end[a] = 1;
        Put(axes, -end, {0, 1, 0});
        Put(axes, {}, {0, 1, 0});
        Put(axes, {}, {0, 1, 0});
        Put(axes, end, {0, 1, 0});
    }
    upload(axes_, axes, GL_LINES);
    // The text quad: corners in position, texture coordinates in normal.
    std::vector<float> quad;
    // Two triangles over a unit square about the origin; texture coordinates are the corners plus
    // 0.5, so (-0.5,-0.5) maps to (0,0).
    for (const auto& [x, y] : std::initializer_list<std::pair<float, float>>{{-0.5F, -0.5F}, {0.5F, -0.5F}, {0.5F, 0.5F},
                                                                              {-0.5F, -0.5F}, {0.5F, 0.5F}, {-0.5F, 0.5F}})
        Put(quad, {x, y, 0}, {x + 0.5F, y + 0.5F, 0});
    upload(quad_, quad, GL_TRIANGLES);

    for (const CompassText& t : CompassTexts) {
        Label label;
        label.texture = std::make_unique<QOpenGLTexture>(GlyphImage(t.text).mirrored());
        label.texture->setMinificationFilter(QOpenGLTexture::Linear);
        label.texture->setMagnificationFilter(QOpenGLTexture::Linear);
        // size scales the quad in view space, so each letter is a 0.32·RoseScale square at any
        // distance along the line of sight.
        label.position = t.position * RoseScale;
        label.width = label.height = 0.32F * RoseScale;
        labels_.push_back(std::move(label));
    }
    ready_ = true;
}

// Nothing kept per size: the projection takes the aspect from width and height at each paint.
void AttitudeView::resizeGL(int, int) {}

// Expects shader_ bound. normalMatrix carries the model's turn to normals; the two attributes
// start at bytes 0 and 12 with a 24-byte stride.
void AttitudeView::drawMesh(Mesh& mesh, const QMatrix4x4& model, const QVector4D& colour, bool lit, float rim)
{
    shader_->setUniformValue("mvp", viewProjection() * model);
    shader_->setUniformValue("model", model);
    shader_->setUniformValue("normalMatrix", model.normalMatrix());
    shader_->setUniformValue("colour", colour);
    shader_->setUniformValue("lit", lit ? 1.0F : 0.0F);
    shader_->setUniformValue("rim", rim);
    mesh.vertices.bind();
    shader_->enableAttributeArray(0);
    shader_->enableAttributeArray(1);
    shader_->setAttributeBuffer(0, GL_FLOAT, 0, 3, 6 * sizeof(float));
    shader_->setAttributeBuffer(1, GL_FLOAT, 3 * sizeof(float), 3, 6 * sizeof(float));
    glDrawArrays(mesh.mode, 0, mesh.count);
    mesh.vertices.release();
}

void AttitudeView::paintGL()
{
    glClearColor(0, 0, 0, 1);
    // Cleared before the ready_ test, so a view without GL resources shows black.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!ready_)
        return;
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // The picture stays opaque: blending never lowers the target's alpha.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);

    shader_->bind();
    for (std::size_t i = 0; i < 3; ++i) {
        const QByteArray index = QByteArray::number(static_cast<int>(i));
        shader_->setUniformValue(("lightPos[" + index + "]").constData(), LightPositions[i]);
        shader_->setUniformValue(("lightDiffuse[" + index + "]").constData(), LightDiffuse[i]);
    }
    shader_->setUniformValue("eye", CameraPosition);

    QMatrix4x4 rose;
    rose.scale(RoseScale);
    // The rose's uniform scale applies first, then the model's matrix; only the teapot turns.
    drawMesh(teapot_, ModelToScene(model_) * rose, ModelColour, true, 0);
    drawMesh(grid_, rose, GridColour, false, 0);
    // The rose's axes: X red, Y green, Z blue; their negative halves dimmer.
    for (int a = 0; a < 3; ++a) {
        QVector4D colour(a == 0 ? 1.0F : 0.0F, a == 1 ? 1.0F : 0.0F, a == 2 ? 1.0F : 0.0F, 1.0F);
        shader_->setUniformValue("mvp", viewProjection() * rose);
        shader_->setUniformValue("model", rose);
        shader_->setUniformValue("normalMatrix", rose.normalMatrix());
        shader_->setUniformValue("lit", 0.0F);
        shader_->setUniformValue("rim", 0.0F);
        axes_.vertices.bind();
        shader_->enableAttributeArray(0);
        shader_->enableAttributeArray(1);
        shader_->setAttributeBuffer(0, GL_FLOAT, 0, 3, 6 * sizeof(float));
        shader_->setAttributeBuffer(1, GL_FLOAT, 3 * sizeof(float), 3, 6 * sizeof(float));
        // The negative half is drawn at alpha 0.35, the positive half opaque.
        shader_->setUniformValue("colour", QVector4D(colour.toVector3D(), 0.35F));
        glDrawArrays(GL_LINES, a * 4, 2);
        shader_->setUniformValue("colour", colour);
        glDrawArrays(GL_LINES, a * 4 + 2, 2);
        axes_.vertices.release();
    }
    // The sphere around everything, seen on its far side only.
    glDepthMask(GL_FALSE);
    // Identity model, so radius 9 in scene units; rim 1 discards faces towards the eye, alpha
    // 0.5·graze². Example: facing −0.5 gives graze 0.5 and alpha 0.125. Depth writes are off so it
    // hides nothing drawn after it.
    drawMesh(sphere_, QMatrix4x4(), QVector4D(1, 1, 1, 0.5F), false, 1.0F);
    // glClear honours the depth mask, so leaving it off would stop the next frame clearing depth.
    glDepthMask(GL_TRUE);
    shader_->release();

    // The compass texts.
    QMatrix4x4 projection;
    // The text shader takes view and projection apart, offsetting the quad in view space between
    // them, so it cannot use viewProjection's product.
    projection.perspective(FieldOfView, width() > 0 && height() > 0 ? static_cast<float>(width()) / height() : 1.0F,
                           1.0F, DepthOfView);
    QMatrix4x4 view;
    view.lookAt(CameraPosition, QVector3D(0, 0, 0), QVector3D(0, 1, 0));
    textShader_->bind();
    textShader_->setUniformValue("view", view);
    textShader_->setUniformValue("projection", projection);
    textShader_->setUniformValue("glyph", 0);
    quad_.vertices.bind();
    textShader_->enableAttributeArray(0);
    textShader_->enableAttributeArray(1);
    textShader_->setAttributeBuffer(0, GL_FLOAT, 0, 3, 6 * sizeof(float));
    textShader_->setAttributeBuffer(1, GL_FLOAT, 3 * sizeof(float), 3, 6 * sizeof(float));
    for (Label& label : labels_) {
        textShader_->setUniformValue("centre", label.position);
        textShader_->setUniformValue("size", QVector2D(label.width, label.height));
        label.texture->bind(0);
        glDrawArrays(GL_TRIANGLES, 0, quad_.count);
        label.texture->release(0);
    }
    quad_.vertices.release();
    textShader_->release();
    glDisable(GL_BLEND);
}

} // namespace tarvos
