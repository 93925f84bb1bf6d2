// The motion-sensor window's 3D attitude view GLSceneViewer1: a camera at
// (18, 9, 5) looking at the model (a teapot, its spout forward along its X
// axis) whose orientation the receiver's attitude replaces; a fixed compass
// rose around it (the texts N, S, E, W, its axes and a grid in the X-Z
// plane: north is -Z, east +X, up +Y), a sphere of radius 9 around the
// scene and three point lights. Painted when the orientation changes; no
// animation runs.
#pragma once

#include "presentation/motion_sensor.h"

#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>

#include <array>
#include <memory>
#include <vector>

class QOpenGLShaderProgram;
class QOpenGLTexture;

namespace tarvos {

class AttitudeView : public QOpenGLWidget, protected QOpenGLFunctions {
    Q_OBJECT
public:
    // The camera as placed at the window's creation.
    static constexpr float FieldOfView = 30.07F;   // degrees
    static constexpr float DepthOfView = 100.0F;
    // The compass rose and the model are drawn this many times their scene
    // size, so that they fill the view seen from the camera's distance; the
    // sphere and the lights keep theirs.
    static constexpr float RoseScale = 4.0F;

    explicit AttitudeView(QWidget* parent = nullptr);
    ~AttitudeView() override;

    // The model's orientation: rows 0-2 are its axes in the scene.
    void setModelMatrix(const Matrix4& model);
    const Matrix4& modelMatrix() const { return model_; }
    // The camera's view and projection for the widget's size.
    QMatrix4x4 viewProjection() const;
    // Whether OpenGL works on this display (the offscreen platform has none).
    static bool Available();

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    struct Mesh {
        QOpenGLBuffer vertices{QOpenGLBuffer::VertexBuffer};
        int count = 0;
        GLenum mode = GL_TRIANGLES;
    };
    struct Label {
        std::unique_ptr<QOpenGLTexture> texture;
        QVector3D position;
        float width = 0;
        float height = 0;
    };
    void upload(Mesh& mesh, const std::vector<float>& data, GLenum mode);
    void drawMesh(Mesh& mesh, const QMatrix4x4& model, const QVector4D& colour, bool lit, float rim);
    void releaseGl();
    void contextGoing();

    Matrix4 model_ = Identity4;
    std::unique_ptr<QOpenGLShaderProgram> shader_;
    std::unique_ptr<QOpenGLShaderProgram> textShader_;
    Mesh teapot_, sphere_, grid_, axes_, quad_;
    std::vector<Label> labels_;
    bool ready_ = false;
};

} // namespace tarvos
